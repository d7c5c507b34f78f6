// RunHost over the window platform: keys, the main window, the pump, timers, posted commands,
// the clock and the cursor come from Platform; what a run shows is left to the shell, which
// derives from this class.
#pragma once
#include "platform/window.h"
#include "sim/run_host.h"

static_assert(run_key::tab == vk::tab && run_key::shift == vk::shift && run_key::pause == vk::pause &&
              run_key::escape == vk::escape && run_key::space == vk::space);

class PlatformRunHost : public RunHost {
public:
    explicit PlatformRunHost(Platform& platform) : platform_(platform) {}

    bool key_down(uint32_t key) override { return platform_.key_is_down(key); }
    bool end_requested() override { return platform_.end_requested(); }
    bool main_window_foreground() override { return platform_.window_is_foreground(); }
    void main_window_activate() override { platform_.window_activate(); }
    // Messages taken while a run pumps are handed to the window procedure.
    int pump_messages() override { return platform_.pump_messages(true); }
    int timer_set(uint32_t id, uint32_t ms) override { return platform_.timer_set(id, ms); }
    int timer_kill(uint32_t id) override { return platform_.timer_kill(id); }
    void post_command(uint32_t id) override { platform_.post_command(id); }
    uint32_t clock_ms() override { return platform_.tick_ms(); }
    void show_wait_cursor() override { platform_.set_cursor(CursorShape::Wait); }

protected:
    Platform& platform_;
};
