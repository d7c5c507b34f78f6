// The high-speed run through the program's own wiring on the headless platform: its commands
// cut the work as the sim scenarios' high-speed run does, a paused run resumes by its own command
// without a second set-up, and the run gate refuses every other run command while it is paused.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "app/shell/app.h"
#include "core/command_ids.h"
#include "tests/app/app_program.h"
#include "tests/sim/run_scenario.h"

namespace {

// The sim scenarios' work: a 10 x 5 x 10 block at pitch 0.5, the move pitch 0.5, the control
// point at (1, 2.5, 9); every check off.
const std::string kIni = "[Table]\nTOOL_TABLE=atc.ttl\nCONTROLLER_TABLE=run.ctl\n"
                         "[OUTPUTdata]\nTarget_LOGdir=$D/\n"
                         "[DMFdata]\nINITIAL SIZE=(0,0,0,10,5,10)\n"
                         "[Define]\nPITCH(WORK)=0.5\nPITCH(MOVE)=0.5\nINTERFERENCE=NO\nARBOR CHECK=NO\n"
                         "HEIGHT CHECK=NO\nCHIP-W CHECK=NO\nSPINDLE CHECK=NO\n";
constexpr const char* kController = "UNIT=0.001\nDECIMAL POINT=NORMAL\nINITIAL PLANE=XY\nEOR=%\nSTOP OPTION=NONE\n";
constexpr const char* kBall = "I1\nMAGAZINE 1\nBALL 2, 20\nLENGTH 50\n";

// A level slot, a sloped line and an arc: swept; a plunge and a helix: stepped.
const std::string kMixed =
    "%\nG01X3.Y2.5Z9.F500\nX6.Z8.5\nG17G03X8.Y2.5I1.J0.\nG01Z8.\nG02X6.Y2.5Z7.5I-1.J0.\nG01Z12.\n%\n";

const float* undo_layer(const WorkGrid& g)
{
    return g.heights == g.heightsA.data() ? g.heightsB.data() : g.heightsA.data();
}

// The program started on the work with the ball D2 and `nc` as its NC program.
struct FastProgram : Program {
    explicit FastProgram(const std::string& nc) : Program({"-D(10,5,10,0,0,0)", "-S(1,2.5,9)", "$D/job.nc"}, kIni)
    {
        write_file(dir.file("atc.ttl"), kBall);
        write_file(dir.file("run.ctl"), kController);
        write_file(dir.file("job.nc"), nc);
    }
};

// The App's high-speed runs cut what the scenarios' do with the program's own settings.
TEST(AppFastRun, CutsAsTheSimScenarios)
{
    for (uint32_t command : {kCmdFastSkipCut, kCmdFastCutResult}) {
        SCOPED_TRACE(command);
        FastProgram p(kMixed);
        std::vector<float> app;
        int32_t sweeps = 0, stamps = 0;
        Settings settings;
        ControllerDef controller;
        p.core.after_steps = [&](App& a) {
            settings = a.settings;
            controller = a.controller;
            a.platform.send_command(command);
            EXPECT_EQ(a.state.gate.phase, RunPhase::Idle);
            EXPECT_EQ(a.run.sim.run.highSpeed, 0);
            EXPECT_EQ(a.run.last_stop_code, 0);
            sweeps = a.run.step.sweeps;
            stamps = a.run.step.stamps;
            app.assign(a.work.heights, a.work.heights + a.work.cellCount);
            app_request_exit(a);
        };
        EXPECT_EQ(p.run(), 0);
        EXPECT_TRUE(p.platform.boxes.empty()) << "nothing is unavailable: " << p.platform.boxes.front().text;

        ScenarioSetup setup;
        setup.table = kBall;
        setup.configure = [&](Settings& s, ControllerDef& ctl) {
            s = settings;
            ctl = controller;
        };
        Scenario s(kMixed, setup);
        EXPECT_EQ(s.command(command), kRunNormalEnded);
        EXPECT_EQ(sweeps, 3);
        EXPECT_EQ(sweeps, s.step.sweeps);
        EXPECT_EQ(stamps, s.step.stamps);
        EXPECT_GT(stamps, 1);
        EXPECT_TRUE(app == s.heights()) << "the cut work differs";
    }
}

// A paused 32882 run: the gate lets only 32882 through, which resumes it without a second
// set-up (the undo copy still holds the uncut block); the normal run's commands are refused.
TEST(AppFastRun, PausedRunResumesByItsOwnCommandOnly)
{
    FastProgram p(slot_program("M00\n"));
    p.core.after_steps = [&](App& a) {
        const std::vector<float> uncut(a.work.heights, a.work.heights + a.work.cellCount);
        a.platform.send_command(kCmdRunModeBase + kRunModeM00);
        a.platform.send_command(kCmdFastCutResult);
        ASSERT_EQ(a.state.gate.phase, RunPhase::Paused);
        EXPECT_EQ(a.state.gate.resume_command, kCmdFastCutResult);
        EXPECT_EQ(a.run.sim.run.highSpeed, 1);
        EXPECT_EQ(a.run.step.sweeps, 1);
        const std::vector<float> held(a.work.heights, a.work.heights + a.work.cellCount);
        EXPECT_TRUE(held != uncut);

        for (uint32_t other : {kCmdCutResult, kCmdSkipCut, kCmdRealCut, kCmdFastSkipCut}) {
            a.platform.send_command(other);
            EXPECT_EQ(a.state.gate.phase, RunPhase::Paused) << other;
            EXPECT_EQ(a.state.gate.resume_command, kCmdFastCutResult) << other;
            EXPECT_EQ(a.run.sim.run.highSpeed, 1) << other;
            EXPECT_EQ(a.run.step.sweeps, 1) << other;
            EXPECT_TRUE(std::equal(held.begin(), held.end(), a.work.heights)) << other;
        }

        a.platform.send_command(kCmdFastCutResult);
        EXPECT_EQ(a.state.gate.phase, RunPhase::Idle);
        EXPECT_EQ(a.run.sim.run.highSpeed, 0);
        EXPECT_EQ(a.run.sim.run.kind, kRunNone);
        EXPECT_EQ(a.run.step.sweeps, 3);
        EXPECT_EQ(a.run.last_stop_code, 0);
        EXPECT_TRUE(std::equal(uncut.begin(), uncut.end(), undo_layer(a.work))) << "the set-up ran again";
        app_request_exit(a);
    };
    EXPECT_EQ(p.run(), 0);
}

// A paused normal run refuses the high-speed commands the same way.
TEST(AppFastRun, PausedNormalRunRefusesTheHighSpeedCommands)
{
    FastProgram p(slot_program("M00\n"));
    p.core.after_steps = [&](App& a) {
        a.platform.send_command(kCmdRunModeBase + kRunModeM00);
        a.platform.send_command(kCmdCutResult);
        ASSERT_EQ(a.state.gate.phase, RunPhase::Paused);
        const int32_t stamps = a.run.step.stamps;
        for (uint32_t other : {kCmdFastCutResult, kCmdFastSkipCut}) {
            a.platform.send_command(other);
            EXPECT_EQ(a.state.gate.phase, RunPhase::Paused);
            EXPECT_EQ(a.state.gate.resume_command, kCmdCutResult);
            EXPECT_EQ(a.run.sim.run.highSpeed, 0);
            EXPECT_EQ(a.run.step.stamps, stamps);
        }
        a.platform.send_command(kCmdCutResult);
        EXPECT_EQ(a.state.gate.phase, RunPhase::Idle);
        EXPECT_EQ(a.run.step.sweeps, 0);
        app_request_exit(a);
    };
    EXPECT_EQ(p.run(), 0);
}

}  // namespace
