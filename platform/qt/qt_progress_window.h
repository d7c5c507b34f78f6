// The progress window on a display: a small tool window of the main window with a caption, a
// bar and a percentage text, placed at a client point of the main window's view.
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "platform/progress_window.h"

class QtPlatform;

class QtProgressWindow : public ProgressWindow {
public:
    explicit QtProgressWindow(QtPlatform& owner);
    ~QtProgressWindow() override;
    QtProgressWindow(const QtProgressWindow&) = delete;
    QtProgressWindow& operator=(const QtProgressWindow&) = delete;

    int create(int32_t x, int32_t y) override;
    void destroy() override;
    bool exists() const override;
    void move(int32_t x, int32_t y) override;
    void show() override;
    void set_caption(std::string_view caption) override;
    void set_range(int32_t low, int32_t high) override;
    void set_position(int32_t position) override;
    void set_text(std::string_view text) override;

    // What it shows now (for tests); 0 or empty without a window.
    int32_t bar_position() const;
    int32_t bar_maximum() const;
    std::string text() const;
    std::string caption() const;
    bool visible() const;
    // Its top-left corner in client coordinates of the main window's view.
    int32_t client_x() const;
    int32_t client_y() const;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};
