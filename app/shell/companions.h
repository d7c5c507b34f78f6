// The companion windows and the version box: the tool window, which shows the tool table as a
// magazine, lets the user browse it, choose the current tool and read another tool table; the
// command menu, a bar of twenty buttons that each send a view key to the main window; their
// creation, placement at the main window's lower right and the menu commands that show and hide
// them (ToolWindow, CommandMenu); and the modal version and environment box (VersionEnvironment). None exists in
// batch mode.
#pragma once
#include <array>
#include <cstdint>
#include <memory>

#include "platform/window.h"
#include "view/tool_window.h"

struct App;

// The tool window's states:
//   idle    -> repeating  a press on ">>" (+1) or "<<" (-1): one step at once, timer 5 at 10 ms
//   repeating: five ticks only count, then timer 5 every 50 ms and a step at every tick
//   repeating -> idle     the button released, or the mouse leaving it
// A repaint while repeating does nothing: the steps draw themselves.
struct ToolWindowState {
    int32_t window = 0;          // the companion's number, 0 while it does not exist
    int32_t displayed = 0;       // the magazine number shown; 0 until the window first opens
    int32_t picture_mode = 0;    // 0 whole tool, 1 tool only, 2 tip
    int32_t repeat = 0;          // 0 idle, +1 ">>" held, -1 "<<" held
    int32_t ticks = 0;
    struct Steps {
        int32_t count = 0, done = 0;  // the steps of the last magazine-cell click
    } steps;
    int32_t repaint_request = 0;  // 0 full, 1 picture and cells, 2 cells only
    int32_t wheel_rest = 0;       // wheel distance not yet a whole notch
    ToolWindowLayout layout;
    int32_t frame_width = 0, frame_height = 0;  // the outer size measured when it was made
    std::unique_ptr<StatusPainter> painter;
};

struct CommandMenuState {
    int32_t window = 0;
    int32_t pressed = -1;         // the button held down, -1 none
    int32_t frame_width = 0, frame_height = 0;
    std::array<RasterRect, 20> buttons{};
    std::unique_ptr<StatusPainter> painter;
};

// The 20 buttons of the command menu: identifier and the key character each sends.
struct CommandMenuButton {
    int32_t id;
    char key;
};
const std::array<CommandMenuButton, 20>& app_command_menu_buttons();

// The procedures of the two windows.
struct ToolWindowProc : WindowProc {
    explicit ToolWindowProc(App& a) : app(a) {}
    int64_t window_proc(const Msg& msg) override;
    App& app;
};
struct CommandMenuProc : WindowProc {
    explicit CommandMenuProc(App& a) : app(a) {}
    int64_t window_proc(const Msg& msg) override;
    App& app;
};

struct AppCompanions {
    explicit AppCompanions(App& a) : tool_proc(a), menu_proc(a) {}
    ToolWindowState tool;
    CommandMenuState menu;
    ToolWindowProc tool_proc;
    CommandMenuProc menu_proc;
};

// The client sizes of the command menu.
constexpr int32_t kCommandMenuWidth = 128, kCommandMenuHeight = 224;
// The tool window's auto-repeat timer and its two periods.
constexpr uint32_t kToolRepeatTimer = 5, kToolRepeatFirstMs = 10, kToolRepeatMs = 50;

// At window creation outside batch mode: the command menu (hidden unless VIEW_P) and, with
// VIEW_T, the tool window; both get their places from the first size message.
void app_companions_create(App& app);
// The main window moved or changed size: each shown companion goes to its place at the main
// window's lower right, in front, and repaints.
void app_companions_place(App& app);
// The main window goes: both companions are removed.
void app_companions_destroy(App& app);

// ToolWindow: the tool window closed when it is shown, else opened at its place. CommandMenu: the command
// menu hidden or shown the same way, then the main window takes the focus again.
void app_toggle_tool_window(App& app);
void app_toggle_command_menu(App& app);

// The box zoom hides the shown companion windows while it is armed and shows them again after.
void app_companions_hide_for_box(App& app, bool hidden);

// A full repaint of a shown tool window now (a tool change, the end of a run, an interference).
void app_tool_window_repaint(App& app);

// The tool window's steps of the displayed tool, wrapping past either end; each is drawn and,
// while no run is paused, written to the interpreter's current tool number.
void app_tool_window_step(App& app, int32_t by);

// VersionEnvironment: the version and environment box (modal dialog 103). Returns the dialog's result.
int app_about_box(App& app);
