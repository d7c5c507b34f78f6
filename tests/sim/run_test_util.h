// The run's world without a window (a virtual clock, timers, posted commands, keys), which the
// run scenarios put in front of the program's host; and for the sim library's own tests of the
// drivers, fakes of the run's host and services that write every call into one event list and a
// fixture holding the state blocks of a run around a small defined work.
#pragma once
#include <algorithm>
#include <array>
#include <cstdio>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/alarms.h"
#include "core/command_line.h"
#include "core/current_tool.h"
#include "core/definition_host.h"
#include "core/display.h"
#include "core/machine.h"
#include "core/offsets.h"
#include "core/settings.h"
#include "core/textio.h"
#include "nc/nc_context.h"
#include "nc/nc_input.h"
#include "sim/run_host.h"
#include "sim/run_setup.h"
#include "sim/run_state.h"
#include "tests/test_util.h"
#include "tests/nc/test_nc_host.h"
#include "work/work_grid.h"

using Events = std::vector<std::string>;

// The number of events that begin with `prefix`.
inline int count_of(const Events& events, const std::string& prefix)
{
    int n = 0;
    for (const std::string& e : events)
        if (e.compare(0, prefix.size(), prefix) == 0) ++n;
    return n;
}

// The position of the first event that begins with `prefix`, or -1.
inline int index_of(const Events& events, const std::string& prefix)
{
    for (size_t i = 0; i < events.size(); ++i)
        if (events[i].compare(0, prefix.size(), prefix) == 0) return int(i);
    return -1;
}

// The world a run meets outside the program, without a window: a virtual clock with the armed
// timers, the commands posted and not yet taken, the keys held, the end request and a script run
// at every pump, each call written into one event list. `Base` is the run host it stands in for:
// RunHost for a fake one, or a forwarding class in front of the program's own.
template <class Base>
struct VirtualRunWorld : Base {
    template <class... Next>
    explicit VirtualRunWorld(Events& e, Next&... next) : Base(next...), events(e)
    {
    }
    Events& events;

    std::array<bool, 256> down{};  // keys held
    bool end_asked = false;        // a termination signal came
    // The virtual clock (ms), the armed timers (id -> period and next due time), the commands
    // posted and not yet taken, and a script run at every pump with the pump's number (from 1).
    uint32_t now = 0;
    struct Timer {
        uint32_t period = 0, due = 0;
    };
    std::map<uint32_t, Timer> timers;
    std::deque<uint32_t> posted;
    int pumps = 0;
    std::function<void(int)> on_pump;

    bool key_down(uint32_t key) override
    {
        events.push_back("key " + std::to_string(key));
        return key < down.size() && down[key];
    }
    bool end_requested() override { return end_asked; }
    // A pump that calls on_pump handed a message on.
    int pump_messages() override
    {
        events.push_back("pump");
        ++pumps;
        if (!on_pump) return 0;
        on_pump(pumps);
        return 1;
    }
    int timer_set(uint32_t id, uint32_t ms) override
    {
        events.push_back("timer_set " + std::to_string(id) + " " + std::to_string(ms));
        timers[id] = Timer{ms, now + ms};
        return int(id);
    }
    int timer_kill(uint32_t id) override
    {
        events.push_back("timer_kill " + std::to_string(id));
        return timers.erase(id) ? 1 : 0;
    }
    void post_command(uint32_t id) override
    {
        events.push_back("post " + std::to_string(id));
        posted.push_back(id);
    }
    uint32_t clock_ms() override { return now; }
    // Moves the clock on by `ms`; returns the ids of the timers that came due on the way, one
    // entry per tick in time order. `on_tick` runs at each, at its time, and may kill or set
    // timers.
    std::vector<uint32_t> advance(uint32_t ms, const std::function<void(uint32_t)>& on_tick = {})
    {
        std::vector<uint32_t> fired;
        const uint32_t end = now + ms;
        for (;;) {
            auto next = timers.end();
            for (auto it = timers.begin(); it != timers.end(); ++it)
                if (it->second.due <= end && (next == timers.end() || it->second.due < next->second.due)) next = it;
            if (next == timers.end()) break;
            const uint32_t id = next->first;
            now = next->second.due;
            next->second.due += std::max<uint32_t>(next->second.period, 1);
            fired.push_back(id);
            if (on_tick) on_tick(id);
        }
        now = end;
        return fired;
    }
};

struct FakeRunHost : VirtualRunWorld<RunHost> {
    explicit FakeRunHost(Events& e) : VirtualRunWorld(e) {}

    bool foreground = true;
    int optimise_answer = 1;
    int exit_code = 0;
    int32_t progress_count = 0;

    bool main_window_foreground() override { return foreground; }
    void main_window_activate() override { events.push_back("activate"); }
    void show_wait_cursor() override { events.push_back("wait_cursor"); }
    void app_stop_view_animation() override { events.push_back("stop_animation"); }
    int dlg_progress_open_for_plugin(const std::string& path, std::string_view japanese,
                                     std::string_view english) override
    {
        events.push_back("progress " + std::string(english) + "/" + std::string(japanese) + " " + path);
        return 1;
    }
    int32_t dlg_progress_count() override { return progress_count; }
    int dlg_optimize_nc() override
    {
        events.push_back("optimize_dialog");
        return optimise_answer;
    }
    void draw_begin() override { events.push_back("draw_begin"); }
    void show_intermediate_picture() override { events.push_back("intermediate_picture"); }
    void copy_view_to_window() override { events.push_back("copy_view"); }
    void app_set_exit_code(int code) override
    {
        events.push_back("exit_code " + std::to_string(code));
        exit_code = code;
    }
};

struct FakeRunServices : RunServices {
    Events& events;
    NcContext* nc = nullptr;  // looked at when a call arrives
    explicit FakeRunServices(Events& e) : events(e) {}

    int plugin_open_result = 1;
    int32_t plugin_end_state = 0;  // the end state a plug-in's empty input leaves
    // The opened program, kept here unless it goes to the interpreter's reader (a run of a real
    // program).
    std::unique_ptr<FILE, SubprogramLevel::Closer> main_file;
    bool feed_interpreter = false;
    // Grid parameters as handed over.
    float* heights = nullptr;
    uint8_t* paint = nullptr;
    int32_t* lines = nullptr;
    int32_t nx = 0, ny = 0, lastCol = 0, lastRow = 0;
    double cellArea = 0;
    // NC line count when the program was loaded and when the workers started: the interpreter
    // reset lies between them.
    int32_t line_count_at_load = -1, line_count_at_workers = -1;

    void sim_set_grid_params(float* h, uint8_t* p, int32_t* l, int32_t x, int32_t y, int32_t c, int32_t r,
                             double area) override
    {
        events.push_back("grid_params");
        heights = h, paint = p, lines = l, nx = x, ny = y, lastCol = c, lastRow = r, cellArea = area;
    }
    void thr_start_workers() override
    {
        events.push_back("start_workers");
        if (nc) line_count_at_workers = nc->nc_line_count;
    }
    void sim_open_required_file() override { events.push_back("required_open"); }
    void nc_load_program() override
    {
        events.push_back("load_program");
        if (nc) line_count_at_load = nc->nc_line_count;
    }
    int nc_open_main_file() override
    {
        if (!nc || ::nc_open_main_file(*nc, nc->nc_path) != 1) return 0;
        events.push_back("nc_file");
        if (!feed_interpreter) main_file.reset(nc->nc_file.release());
        return 1;
    }
    int plug_read_tool() override
    {
        events.push_back("plug_read_tool");
        if (nc) nc->nc_end_state = plugin_end_state;
        return plugin_open_result;
    }
    void plug_nccom_tool_from_block() override { events.push_back("nccom"); }
    void ext_jump_to_line(int32_t kind, int32_t line, int32_t count) override
    {
        events.push_back("jump " + std::to_string(kind) + " " + std::to_string(line) + " " + std::to_string(count));
    }
    void out_open_outputs() override { events.push_back("open_outputs"); }
    void out_open_limit_report(int32_t tool) override { events.push_back("limit_report " + std::to_string(tool)); }
    void sync_clear_lockstep_block() override { events.push_back("clear_lockstep"); }
    // The synchronisation's answers, as a case sets them.
    int32_t barrier_result = 0, publish_result = 1, published_state = 1, control = 0;
    int32_t sync_barrier() override
    {
        events.push_back("barrier");
        return barrier_result;
    }
    int32_t sync_publish_block(int32_t line, const NcVec&) override
    {
        events.push_back("publish " + std::to_string(line));
        return publish_result;
    }
    int32_t sync_published_state() override { return published_state; }
    int32_t sync_control() override { return control; }
    void snd_stop_all() override { events.push_back("stop_sounds"); }
};

struct RecordingNotifier : MessageNotifier {
    struct Box {
        std::string text, caption;
    };
    std::vector<Box> boxes;
    std::string log;
    void message_box(std::string_view text, std::string_view caption) override
    {
        boxes.push_back({std::string(text), std::string(caption)});
    }
    bool question_yes_no(std::string_view, std::string_view) override { return false; }
    void log_append(std::string_view text) override { log.append(text); }
};

// Counts what the block-loop head draws.
struct CountingDisplay : NullDisplayHost {
    Events& events;
    explicit CountingDisplay(Events& e) : events(e) {}
    void draw_project_grid() override { events.push_back("project_grid"); }
    void draw_work_surface(int32_t nx, int32_t ny, uint32_t cells, int32_t lastCol, int32_t lastRow) override
    {
        events.push_back("work_surface " + std::to_string(nx) + " " + std::to_string(ny) + " " +
                         std::to_string(cells) + " " + std::to_string(lastCol) + " " + std::to_string(lastRow));
    }
};

// A 4 x 3 mm work at pitch 1 with its undo pair, a program file, and every block of a run.
struct RunFixture {
    TempDir dir;
    Events events;
    ControllerDef ctl;
    OffsetMemories offsets;
    TestNcHost nc_host;
    NcContext nc{ctl, offsets, nc_host};
    WorkGrid grid;
    WorkState work_state;
    NullDisplayHost null_display;
    Settings settings;
    CommandLine cl;
    CurrentTool tool;
    MachineDef machine;
    NullDefinitionHost definitions;
    int32_t current_tool = 7;
    LogState log;
    RecordingNotifier notifier;
    CountingDisplay display{events};
    FakeRunHost host{events};
    FakeRunServices services{events};
    SimRunState sim;
    RunContext ctx{sim,  nc,  grid, settings, cl, tool, machine, definitions, current_tool,
                   log,  notifier, display, host, services};

    RunFixture()
    {
        services.nc = &nc;
        const UndoNcLink link{nc.state.toolPosition, nc.state.origin};
        EXPECT_EQ(work_define_block(grid, work_state, null_display, settings.define, {0, 0, 0}, {4, 3, 10}, 1.0, link),
                  1);
        settings.output.log_dir = dir.path;
        settings.define.progress_bar = 1;
        nc.nc_path = dir.file("prog.nc");
        write_file(nc.nc_path, "%\nG00X1.\nM30\n");
    }
    ~RunFixture() { txt_log_close(log); }

    int32_t setup(uint32_t command) { return sim_run_setup(ctx, command); }
    int32_t head(uint32_t command) { return sim_block_head(ctx, command); }

    // The height buffer of the undo copy: the pair that is not current.
    const float* undo_heights() const
    {
        return grid.heights == grid.heightsA.data() ? grid.heightsB.data() : grid.heightsA.data();
    }
    // A run that a stop has held at a block.
    void pause() { nc.nc_held_line = 1; }
    std::string log_text() const { return read_file(dir.file("velmor.log")); }
};
