// Screen box of the tool picture: where the last picture of the tool was drawn, which the next
// move of the tool copies back from the back buffer before it draws the tool anew. The partial
// redraw widens it so that its rectangle reaches the window with that copy.
#pragma once
#include <algorithm>
#include <cstdint>

// Inclusive bounds; empty while left > right or top > bottom.
struct ToolPictureBox {
    int32_t left = 9999, top = 9999, right = -9999, bottom = -9999;
    bool operator==(const ToolPictureBox&) const = default;
};

// Widens the box to hold the inclusive rectangle left..right, top..bottom.
inline void draw_tool_box_include(ToolPictureBox& box, int32_t left, int32_t top, int32_t right, int32_t bottom)
{
    box.left = std::min(box.left, left);
    box.top = std::min(box.top, top);
    box.right = std::max(box.right, right);
    box.bottom = std::max(box.bottom, bottom);
}
