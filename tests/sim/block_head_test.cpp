// The head of the block loop: the escape key, the intermediate picture, the SYNC DISPLAY
// redraw and the resume branch.
#include "tests/sim/run_test_util.h"

namespace {

// A fixture with a run of `command` set up, events cleared.
struct RunningFixture : RunFixture {
    // Setup has to reach the loop before a test calls the head itself. A gtest ASSERT cannot be
    // used in a constructor, so a failed setup is reported here and the test still goes on.
    // Clearing the events last leaves each test only what the head adds.
    explicit RunningFixture(uint32_t command)
    {
        cl.batch_mode = 1;
        EXPECT_EQ(setup(command), kRunSetupLoop);
        events.clear();
    }
};

// Kind 0 has a command of its own; any other kind is its offset from the resume base, so kind 2
// gives kCmdRunResumeBase + 2.
uint32_t command_of(int32_t kind) { return kind == 0 ? kCmdRealCut : kCmdRunResumeBase + uint32_t(kind); }

}  // namespace

TEST(BlockHead, EscapeKeyEndsCutResultAndPathRunsInFront)
{
    struct Case {
        const char* name;
        int32_t kind;
        uint32_t pressed;
        bool foreground;
        uint8_t sync;
        int32_t sound, unattended;
        int32_t want;
    };
    const Case cases[] = {
        {"cut and show result", kRunCutResult, run_key::escape, true, 0, 0, 0, kBlockHeadEnd},
        {"programmed path", kRunPathPoints, run_key::escape, true, 0, 0, 0, kBlockHeadEnd},
        {"tool-tip path", kRunPathTip, run_key::escape, true, 0, 1, 1, kBlockHeadEnd},
        {"another window in front", kRunPathPoints, run_key::escape, false, 0, 0, 0, kBlockHeadSync},
        {"instance synchronisation", kRunCutResult, run_key::escape, true, 1, 0, 0, kBlockHeadNext},
        {"real cut polls in its steps", kRunRealCut, run_key::escape, true, 0, 0, 0, kBlockHeadNext},
        {"skip cut polls in its steps", kRunSkipCut, run_key::escape, true, 0, 0, 0, kBlockHeadNext},
        {"another key", kRunCutResult, run_key::space, true, 0, 0, 0, kBlockHeadNext},
        {"unattended with sound", kRunCutResult, run_key::escape, true, 0, 1, 1, kBlockHeadEnd},
    };
    for (const Case& c : cases) {
        // A fresh fixture for each row keeps stop flags, held keys and the exit code from carrying
        // over to the next one.
        RunningFixture f(command_of(c.kind));
        f.host.down[c.pressed] = true;
        f.host.foreground = c.foreground;
        f.settings.sync.sync_mode = c.sync;
        f.settings.define.sound_on = c.sound;
        f.cl.cl_unattended_run = c.unattended;
        EXPECT_EQ(f.head(command_of(c.kind)), c.want) << c.name;
        // The other expectations follow from this flag. The tool-tip row ends with sound and
        // unattended both 1, so it needs both stop flags, one stop_sounds and exit code -1; a row
        // that does not end needs zeros throughout.
        const bool ended = c.want == kBlockHeadEnd;
        EXPECT_EQ(f.sim.run.stoppedByOperator, ended ? 1 : 0) << c.name;
        EXPECT_EQ(f.sim.run.interrupted, ended ? 1 : 0) << c.name;
        EXPECT_EQ(count_of(f.events, "stop_sounds"), ended && c.sound ? 1 : 0) << c.name;
        EXPECT_EQ(f.host.exit_code, ended && c.unattended ? -1 : 0) << c.name;
    }
}

TEST(BlockHead, EscapeKeyIsTheConfiguredOne)
{
    // The setting stays on pause while each key is tried in turn, so escape must lose its effect
    // as well as pause gain it. A cut-and-show run is used because real and skip cuts go on to the
    // next step even with the key down.
    for (uint32_t pressed : {uint32_t(run_key::escape), uint32_t(run_key::pause)}) {
        RunningFixture f(kCmdCutResult);
        f.settings.define.escape_key = run_key::pause;
        f.host.down[pressed] = true;
        EXPECT_EQ(f.head(kCmdCutResult), pressed == run_key::pause ? kBlockHeadEnd : kBlockHeadNext) << pressed;
    }
}

TEST(BlockHead, TabKeyShowsTheIntermediatePictureInCuttingRuns)
{
    struct Case {
        int32_t kind;
        bool foreground;
        bool picture;
    };
    const Case cases[] = {{kRunRealCut, true, true},     {kRunSkipCut, true, true},
                          {kRunCutResult, true, true},   {kRunCutResult, false, false},
                          {kRunPathPoints, true, false}, {kRunPathTip, true, false}};
    for (const Case& c : cases) {
        RunningFixture f(command_of(c.kind));
        f.host.down[run_key::tab] = true;
        f.host.foreground = c.foreground;
        // The returned step is ignored here; only the recorded events matter.
        f.head(command_of(c.kind));
        EXPECT_EQ(count_of(f.events, "intermediate_picture"), c.picture ? 1 : 0) << c.kind << c.foreground;
    }
}

TEST(BlockHead, SyncDisplayRedrawsTheWholeWorkEveryNthBlockOfDrawingRuns)
{
    struct Case {
        int32_t kind;
        int32_t every;
        std::vector<int> redrawn;  // blocks (from 1) before which the work is redrawn
    };
    const Case cases[] = {
        {kRunRealCut, 3, {3, 6, 9}},
        {kRunSkipCut, 4, {4, 8}},
        {kRunSkipCut, 1, {1, 2, 3, 4, 5, 6, 7, 8, 9}},
        {kRunCutResult, 3, {}},
        {kRunPathPoints, 3, {}},
        {kRunRealCut, 0, {}},
    };
    for (const Case& c : cases) {
        RunningFixture f(command_of(c.kind));
        f.settings.dmf.share_mode = 1;
        f.settings.dmf.sync_display = c.every;
        std::vector<int> redrawn;
        // One fixture serves all nine blocks, so the head's block count carries on between calls:
        // every 4 gives 4 and 8, while 0 gives no redraw at all.
        for (int block = 1; block <= 9; ++block) {
            f.events.clear();
            f.head(command_of(c.kind));
            Events drawn;
            // Searching backwards from position 0 can match only at the start, so this drops the
            // entries that begin with "key " and keeps the drawing calls.
            for (const std::string& e : f.events)
                if (e.rfind("key ", 0) != 0) drawn.push_back(e);
            if (drawn.empty()) continue;
            // The comparison is ordered and exact: projection, surface, then copy, with nothing
            // extra between them.
            EXPECT_EQ(drawn, (Events{"project_grid", "work_surface 5 4 20 4 3", "copy_view"}))
                << c.kind << " block " << block;
            redrawn.push_back(block);
        }
        EXPECT_EQ(redrawn, c.redrawn) << c.kind << " every " << c.every;
    }
}

TEST(BlockHead, ResumedRunTakesItsKindFromTheCommand)
{
    struct Case {
        uint32_t command;
        int32_t kind;
    };
    const Case cases[] = {
        {kCmdRealCut, kRunRealCut},
        {kCmdSkipCut, kRunSkipCut},
        {kCmdPathTip, kRunPathTip},
        {kCmdOptimise, kRunCutResult},  // not a resume command: the paused run keeps its kind
    };
    for (const Case& c : cases) {
        RunningFixture f(kCmdCutResult);
        f.pause();
        // Both keys would act on a cut-and-show run that is not paused, one ending it and the
        // other drawing a picture, so an empty event list shows that the resume branch comes
        // first.
        f.host.down[run_key::escape] = true;
        f.host.down[run_key::tab] = true;
        f.settings.dmf.sync_display = 1;
        EXPECT_EQ(f.head(c.command), kBlockHeadResume) << c.command;
        // The kind is held in two places, and both must change together. The run starts as cut and
        // show, which is why the optimise row expects that kind back.
        EXPECT_EQ(f.sim.run.kind, c.kind) << c.command;
        EXPECT_EQ(f.nc.run_kind, c.kind) << c.command;
        EXPECT_TRUE(f.events.empty()) << c.command << ": the head's tests are skipped";
    }
}
