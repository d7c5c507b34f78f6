// The progress window: a small modeless window with a caption, a bar and a percentage text,
// owned by the main window. The shell decides what it shows (app/base/progress.h); platform/qt/ makes
// it on a display.
#pragma once
#include <cstdint>
#include <string_view>

struct ProgressWindow {
    virtual ~ProgressWindow() = default;
    // Makes the window, hidden, with its top-left corner at client point (x, y) of the main
    // window. A window already made is replaced. Returns 1, or 0 when it cannot be made.
    virtual int create(int32_t x, int32_t y) = 0;
    virtual void destroy() = 0;
    virtual bool exists() const = 0;
    // Moves it (without resizing) to client point (x, y) of the main window.
    virtual void move(int32_t x, int32_t y) = 0;
    virtual void show() = 0;
    virtual void set_caption(std::string_view caption) = 0;
    virtual void set_range(int32_t low, int32_t high) = 0;
    virtual void set_position(int32_t position) = 0;
    virtual void set_text(std::string_view text) = 0;
};
