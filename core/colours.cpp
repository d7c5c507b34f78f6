// Colours of the display.
#include "core/colours.h"

#include <cmath>
#include <strings.h>

#include "core/scan.h"

// Pairs each colour key with its default and slot, and turns the text of a colour value into a
// packed ColourRef. Rows follow reading order, not slot order (VERTICAL-CUT COLOR, slot 8, comes
// after slots 9 and 10), so a row's index cannot stand in for its slot.
const std::array<ColourKey, 24> kColourKeys = {{
    {"WORK COLOR", 127, 127, 255, 0},
    {"PEN1 COLOR", 0, 255, 0, 1},
    {"PEN2 COLOR", 255, 255, 0, 2},
    {"PEN3 COLOR", 192, 192, 192, 3},
    {"PEN4 COLOR", 191, 191, 0, 4},
    {"PEN5 COLOR", 191, 0, 191, 5},
    {"PEN6 COLOR", 0, 191, 191, 6},
    {"PEN7 COLOR", 255, 0, 127, 7},
    {"UP-CUT COLOR", 106, 181, 181, 9},
    {"DOWN-CUT COLOR", 0, 127, 255, 10},
    {"VERTICAL-CUT COLOR", 127, 0, 255, 8},
    {"PENKI COLOR", 255, 127, 0, 11},
    {"WORK COLOR2", 255, 128, 255, 12},
    {"TOOL-TOP COLOR", 255, 0, 128, 13},
    {"TOOL-SIDE COLOR", 128, 128, 192, 15},
    {"ARBOR COLOR", 0, 128, 0, 16},
    {"ATTACHMENT COLOR", 0, 128, 128, 17},
    {"TOP-PATH COLOR", 255, 0, 0, 18},
    {"CONTROL-PATH COLOR", 255, 128, 0, 19},
    {"CUT-PATH COLOR", 255, 0, 255, 20},
    {"CONSTRUCTION COLOR", 255, 255, 0, 21},
    {"PLUS COLOR", 255, 255, 0, 22},
    {"MINUS COLOR", 255, 0, 0, 23},
    {"BACKGROUND", 255, 255, 255, 24},
}};

namespace {

int colour_component(double v)
{
    // Written as a negated test because NaN fails every comparison; a plain v <= 0.0 would let it
    // reach the int conversion.
    if (!(v > 0.0)) return 0;  // negatives and NaN
    if (v >= 255.0) return 255;
    return int(std::trunc(v));
}

} // namespace

ColourRef cfg_parse_colour(std::string_view text)
{
    // The length test comes first since a string_view need not end in a null and strncasecmp reads
    // five bytes.
    if (text.size() == 5 && strncasecmp(text.data(), "BLACK", 5) == 0) return colour_rgb(0, 0, 0);
    if (text.size() == 5 && strncasecmp(text.data(), "WHITE", 5) == 0) return colour_rgb(255, 255, 255);
    int32_t pos = 0;
    double r = 0, g = 0, b = 0;
    txt_read_double(pos, text, r);
    txt_read_double_after_comma(pos, text, g);
    txt_read_double_after_comma(pos, text, b);
    // For example, 300, -5 and 127.9 become 255, 0 and 127, packed as 0x007F00FF.
    return colour_rgb(colour_component(r), colour_component(g), colour_component(b));
}
