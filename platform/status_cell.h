// Status cells: the look of the information panel and the tool window's dimension list as data.
// A status cell is a rectangle filled with the face colour, edged raised, sunken or not at all,
// with a text placed by its tabs: the text before the first tab is left-aligned, the text after
// one tab centred, the text after two tabs right-aligned. A plain text cell draws a text over
// what is there, aligned in its rectangle. A painter (platform/qt/) turns the cells into pixels.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

enum class StatusBorder : int32_t { Raised, Sunken, None };
enum class StatusKind : int32_t {
    Cell,  // face, edge and tab-placed text
    Text,  // the text alone, vertically centred, aligned by `align`; no face and no edge
};
enum class TextAlign : int32_t { Left, Centre, Right };

// A cell's rectangle in client pixels; right and bottom lie just outside it.
struct StatusRect {
    int32_t left = 0, top = 0, right = 0, bottom = 0;
    bool operator==(const StatusRect&) const = default;
};

// Colours are 0x00RRGGBB.
constexpr uint32_t status_rgb(int r, int g, int b)
{
    return (uint32_t(r & 0xFF) << 16) | (uint32_t(g & 0xFF) << 8) | uint32_t(b & 0xFF);
}

// The look of the cells: face, the light and the dark edge.
constexpr uint32_t kStatusFace = status_rgb(240, 240, 240);
constexpr uint32_t kStatusLight = status_rgb(255, 255, 255);
constexpr uint32_t kStatusShadow = status_rgb(128, 128, 128);

struct StatusCell {
    StatusKind kind = StatusKind::Cell;
    StatusRect rect;
    std::string text;                      // UTF-8
    StatusBorder border = StatusBorder::Sunken;
    TextAlign align = TextAlign::Left;     // Text cells only
    uint32_t text_colour = 0;
    bool opaque = false;                   // Text cells: the text's extent is filled with `background`
    uint32_t background = status_rgb(255, 255, 255);
};

// The three parts of a cell text split at its first two tabs; a third and later tab stay in
// the right-aligned part.
struct StatusTextParts {
    std::string left, centre, right;
    bool operator==(const StatusTextParts&) const = default;
};
StatusTextParts status_split_tabs(std::string_view text);

// Draws cells in order, each over what is there. A painter of a window shows what it drew.
struct StatusPainter {
    virtual ~StatusPainter() = default;
    virtual void paint(const std::vector<StatusCell>& cells) = 0;
    // The width in pixels of a text in the painter's font.
    virtual int32_t text_width(std::string_view text) = 0;
};
