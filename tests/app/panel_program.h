// The program on the headless platform in a private folder holding the samples: a command line
// of the test's ("$D/" names the folder), steps carried out, then the test's own actions inside the message loop before
// the program ends. The panel's painter records the cells it is handed (HeadlessPlatform::painted).
#pragma once
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/shell/app.h"
#include "app/shell/core_subsystems.h"
#include "core/lang.h"
#include "platform/headless/headless.h"
#include "test_util.h"
#include "tests/app/program_fixture.h"

inline const std::string kSampleDir = std::string(VELMOR_TEST_DATA) + "/../../samples/";

struct PanelCore : CoreSubsystems {
    std::function<void(App&)> after_steps;
    void cfg_run_command_line_steps(App& app) override
    {
        CoreSubsystems::cfg_run_command_line_steps(app);
        if (after_steps) after_steps(app);
        app_request_exit(app);
    }
};

// The samples with ball_finish.nc given an M00 after its line 19 (ball_m00.nc).
inline void copy_samples(const TempDir& dir)
{
    for (const auto& e : std::filesystem::directory_iterator(kSampleDir))
        if (e.is_regular_file()) std::filesystem::copy_file(e.path(), dir.file(e.path().filename().string()));
    std::string text = read_file(dir.file("ball_finish.nc"));
    size_t at = 0;
    for (int line = 0; line < 19; ++line) at = text.find('\n', at) + 1;
    text.insert(at, "M00\n");
    write_file(dir.file("ball_m00.nc"), text);
}

struct PanelProgram : ProgramFixture<PanelCore> {
    explicit PanelProgram(const std::vector<std::string>& args, bool english = false, bool batch = false)
    {
        copy_samples(dir);
        // The samples' message file switches to English; the Japanese window runs without it.
        if (english) write_file(dir.file("velmor.mes"), "");
        else std::filesystem::remove(dir.file("velmor.mes"));
        start(args, batch ? 1 : 0);
    }
    ~PanelProgram() { ui_set_english(false); }

    // A left press and release at a client point, as the toolkit hands them over.
    void click(int32_t x, int32_t y)
    {
        platform.user_input(msg_mouse(MsgKind::LButtonDown, x, y, mods::lbutton));
        platform.user_input(msg_mouse(MsgKind::LButtonUp, x, y));
        platform.run_until_idle();
    }
    // The last cell painted over exactly `r`, or null.
    const StatusCell* last_cell(const Rect32& r, StatusKind kind = StatusKind::Cell) const
    {
        for (auto it = platform.painted.rbegin(); it != platform.painted.rend(); ++it)
            if (it->kind == kind && it->rect == StatusRect{r.left, r.top, r.right, r.bottom}) return &*it;
        return nullptr;
    }
    std::vector<uint32_t> posted_commands() const
    {
        std::vector<uint32_t> ids;
        for (const Msg& m : platform.posted)
            if (m.kind == MsgKind::Command) ids.push_back(m.id);
        return ids;
    }
};

inline Point centre_of(const Rect32& r) { return Point{(r.left + r.right) / 2, (r.top + r.bottom) / 2}; }
