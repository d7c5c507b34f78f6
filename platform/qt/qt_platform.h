// The window platform on a display, through Qt Widgets: the main window with its menu bar, the
// window surface shown through an image over our memory, timers, drops, key and mouse input
// turned into our messages, the pump, message boxes, pop-up menus, dialogs built from templates
// and the file dialog. Callers see no Qt type.
#pragma once
#include <memory>
#include <string>
#include <sys/types.h>
#include <vector>

#include "platform/window.h"

class QWidget;

// The exit code of a window program started where no display can be opened.
constexpr int kQtNoDisplayExit = 1;

class QtPlatform : public Platform {
public:
    // Starts the toolkit with the program's arguments the first time (it then lives as long as
    // the process, and `argc` and `argv` must too); a later platform shares it.
    QtPlatform(int& argc, char** argv);
    ~QtPlatform() override;

    int message_loop() override;
    int spawn(const std::vector<std::string>& argv, const std::string& dir) override;
    std::unique_ptr<StatusPainter> window_status_painter(int32_t font_pixels) override;
    ProgressWindow& progress_window() override;
    Printer& printer() override;
    int32_t window_count() override;

    // A picture of the whole window as shown: frame contents with the menu bar above the client
    // area. Returns 1, or 0 without a window.
    int grab_window(MemorySurface& out);
    // The same picture saved as a PNG file. Returns 1, or 0 when it cannot be written.
    int save_window_png(const std::string& path);
    // The client-area widget, for tests of the input translation.
    QWidget* view_widget();
    // A companion window's widget, and a picture of it as shown saved as a PNG file (1 written).
    QWidget* companion_widget(int32_t id);
    int save_companion_png(int32_t id, const std::string& path);
    std::unique_ptr<StatusPainter> companion_status_painter(int32_t id, int32_t font_pixels) override;

    struct Impl;

protected:
    uint32_t tk_clock_ms() override;
    void tk_sleep(uint32_t ms) override;
    void tk_read_input() override;
    void tk_wake() override;
    void tk_timer_start(uint32_t id, uint32_t ms) override;
    void tk_timer_stop(uint32_t id) override;
    int tk_window_create(const WindowPlacement& placement, int32_t& client_w, int32_t& client_h,
                         int32_t& desktop_w, int32_t& desktop_h) override;
    int32_t tk_window_show(const WindowPlacement& placement) override;
    WindowPlacement tk_window_placement() override;
    void tk_window_destroy() override;
    void tk_set_title(const std::string& title) override;
    void tk_show(const Rect& rect) override;
    void tk_menu_changed() override;
    bool tk_is_foreground() override;
    void tk_activate() override;
    Point tk_cursor_pos() override;
    int tk_key_state_now(uint32_t key) override;
    void tk_set_cursor(CursorShape shape) override;
    int tk_message_box(std::string_view text, std::string_view caption, BoxButtons buttons,
                       BoxIcon icon) override;
    uint32_t tk_popup_menu(const Menu& popup, Point at) override;
    int tk_dialog_run(DialogView& view, DialogLogic& logic) override;
    int tk_file_dialog(const FileDialogRequest& request, FileDialogResult& result) override;
    int tk_colour_dialog(ColourRequest& request) override;
    int tk_clipboard_put(const MemorySurface& picture) override;
    Rect tk_window_frame() override;
    int tk_companion_create(int32_t id, const std::string& title, int32_t width, int32_t height) override;
    void tk_companion_destroy(int32_t id) override;
    void tk_companion_show(int32_t id, bool shown) override;
    void tk_companion_move(int32_t id, int32_t x, int32_t y) override;
    Rect tk_companion_frame(int32_t id) override;
    void tk_companion_set_title(int32_t id, const std::string& title) override;
    void tk_companion_show_part(int32_t id, const Rect& rect) override;
    void tk_companion_focus(int32_t id) override;
    bool tk_companion_is_foreground(int32_t id) override;
    Point tk_companion_cursor_pos(int32_t id) override;
    void tk_companion_timer_start(int32_t id, uint32_t timer, uint32_t ms) override;
    void tk_companion_timer_stop(int32_t id, uint32_t timer) override;
    int tk_modeless_open(int32_t id, DialogView& view) override;
    void tk_modeless_close(int32_t id) override;
    void tk_modeless_show(int32_t id, bool shown) override;
    void tk_modeless_move(int32_t id, Point at) override;
    void tk_modeless_sync(int32_t id) override;

private:
    friend struct QtBridge;
    std::unique_ptr<Impl> impl_;
};
