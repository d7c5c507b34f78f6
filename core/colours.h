// Colours of the display: 25 slots of 0x00BBGGRR values.
#pragma once
#include <array>
#include <cstdint>
#include <string_view>

using ColourRef = uint32_t;  // red + 256 * green + 65536 * blue

constexpr ColourRef colour_rgb(int r, int g, int b)
{
    return ColourRef(r & 0xFF) | (ColourRef(g & 0xFF) << 8) | (ColourRef(b & 0xFF) << 16);
}
constexpr int colour_red(ColourRef c) { return int(c & 0xFF); }
constexpr int colour_green(ColourRef c) { return int((c >> 8) & 0xFF); }
constexpr int colour_blue(ColourRef c) { return int((c >> 16) & 0xFF); }

// Slot 14, the colour of the current tool, is set by the display and has no key.
constexpr int kColourSlots = 25;
constexpr int kCurrentToolColourSlot = 14;

struct ColourTable {
    std::array<ColourRef, kColourSlots> colours{};
};

// A colour key of the settings or the colour file, with its default and slot.
struct ColourKey {
    const char* key;
    int r, g, b;
    int slot;
};

// The 24 colour keys in the order they are read.
extern const std::array<ColourKey, 24> kColourKeys;

// "BLACK", "WHITE" (whole value, any case) or three numbers "(r,g,b)", each cut toward zero and
// clamped to 0..255; a missing number reads 0.
ColourRef cfg_parse_colour(std::string_view text);
