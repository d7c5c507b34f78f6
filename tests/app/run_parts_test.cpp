// The program's composition of a run as a test takes it: a forwarding class in front of one part
// of App::run_parts watches or replaces one call while the rest of the run stays the program's own.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/shell/app.h"
#include "core/command_ids.h"
#include "tests/app/app_program.h"
#include "tests/app/forwarding_run_parts.h"

namespace {

constexpr const char* kIni = "[Table]\nTOOL_TABLE=atc.ttl\nCONTROLLER_TABLE=run.ctl\n"
                             "[OUTPUTdata]\nTarget_LOGdir=$D/\n"
                             "[Define]\nPITCH(WORK)=0.5\nPITCH(MOVE)=0.5\nINTERFERENCE=NO\n";
constexpr const char* kController = "UNIT=0.001\nDECIMAL POINT=NORMAL\nINITIAL PLANE=XY\nEOR=%\nSTOP OPTION=NONE\n";
constexpr const char* kTable = "I1\nMAGAZINE 1\nFLAT 2.2, 20\nLENGTH 50\n";
constexpr const char* kSlot = "%\nG01X3.Y2.5Z9.F500\nX6.\nX8.\nG01Z12.\n%\n";

// Reports an interference at the head of the block after the one whose line is `after`, once;
// every other ask goes to the program's own state.
struct InterferenceAfter : ForwardingStepHooks {
    InterferenceAfter(RunStepHooks& next, const App& a, std::string line)
        : ForwardingStepHooks(next), app(a), after(std::move(line))
    {
    }
    int32_t interference_state() override
    {
        ++asked;
        if (!reported && app.nc.nc_line == after) {
            reported = true;
            return 1;
        }
        return next.interference_state();
    }
    const App& app;
    std::string after;
    bool reported = false;
    int asked = 0;
};

struct Cut {
    std::vector<std::string> held;
    std::vector<float> heights;
    int asked = 0;
};

// Real cut of the slot in the window; every pause is resumed by the run's own command. With
// `after` set, the step hooks in use report one interference after that line.
Cut cut_slot(const std::string& after)
{
    Program p({"-D(10,5,10,0,0,0)", "-S(1,2.5,9)", "$D/job.nc"}, kIni);
    write_file(p.dir.file("atc.ttl"), kTable);
    write_file(p.dir.file("run.ctl"), kController);
    write_file(p.dir.file("job.nc"), kSlot);
    Cut out;
    p.core.after_steps = [&](App& a) {
        InterferenceAfter hooks(*a.run_parts.step_hooks, a, after);
        if (!after.empty()) a.run_parts.step_hooks = &hooks;
        a.platform.send_command(kCmdRealCut);
        while (a.state.gate.phase == RunPhase::Paused && out.held.size() < 10) {
            std::string line = a.nc.nc_line;
            if (!line.empty() && line.back() == '\n') line.pop_back();
            out.held.push_back(line);
            a.platform.send_command(kCmdRealCut);
        }
        a.run_parts.step_hooks = &a.run_parts.own_step_hooks;
        out.asked = hooks.asked;
        out.heights.assign(a.work.heights, a.work.heights + a.work.cellCount);
        app_request_exit(a);
    };
    EXPECT_EQ(p.run(), 0);
    return out;
}

TEST(AppRunParts, AStepHookInFrontOfTheProgramsOwnChangesOneCall)
{
    const Cut plain = cut_slot("");
    EXPECT_TRUE(plain.held.empty()) << "no check is on: the run does not pause";

    // The interference reported after line 3 pauses the run at the head of the next block,
    // which it holds; resumed, it cuts the same work as the run that did not pause.
    const Cut paused = cut_slot("X6.\n");
    EXPECT_GT(paused.asked, 0) << "the run asks the step hooks in use";
    EXPECT_EQ(paused.held, std::vector<std::string>{"X8."});
    ASSERT_EQ(paused.heights.size(), plain.heights.size());
    EXPECT_TRUE(paused.heights == plain.heights) << "the resumed run cut a different work";
}

}  // namespace
