// The offset, difference and emphasis commands and the difference keys in the program on the
// headless platform, in a folder holding the samples: the batch codes of the offset, its
// progress and undo, the escape key at the third pump with 8 workers (and not read in batch
// mode), the tables that do not fit the memory; the difference step with and without a basic
// model and with a pen that cannot paint; the emphasis of a pen; the difference keys in both
// DIFFERENCE MODEs over the window's pixels; the gaps of a FindLine pick in the panel.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>

#include "app/shell/app.h"
#include "app/shell/core_subsystems.h"
#include "app/dialogs/surface_commands.h"
#include "app/dialogs/work_commands.h"
#include "app/dialogs/work_edit.h"
#include "core/lang.h"
#include "platform/headless/headless.h"
#include "test_util.h"
#include "tests/app/program_fixture.h"
#include "tests/work/offset_test_util.h"
#include "work/work_files.h"

namespace {

// Runs the surface commands inside the real program and compares what they leave behind with a
// reference or with values worked out from point indices. A Program copies the samples into its
// own folder and edits the settings; the test then writes small height grids there, sets
// core.script and calls run(). ScriptCore loads the named work, runs the script and requests exit,
// so the files must be written after the constructor and before run(). Scripts send command
// identifiers and read back heights, paint, boxes, dialogs and pixels, while batch tests look for
// messages in the log file after the run.
const std::string kSamples = std::string(VELMOR_TEST_DATA) + "/../../samples/";

// Instead of the command-line steps: the work the command line names is loaded, then the test's
// script runs inside the message loop, then the program ends.
struct ScriptCore : CoreSubsystems {
    // May stay empty; the program then loads its work and ends.
    std::function<void(App&)> script;
    void cfg_run_command_line_steps(App& app) override
    {
        // The load has to come first, and it is complete when the call returns: the scripts read
        // a.work straight away.
        app.platform.send_command(32784);
        if (script) script(app);
        // Reached even when an ASSERT in the script fails, because that returns from the script
        // alone. The message loop therefore ends in either case.
        app_request_exit(app);
    }
};

// A work file of nx by ny points at `pitch` from (0, 0).
void write_work(const std::string& path, int32_t nx, int32_t ny, double pitch, const std::function<float(int32_t, int32_t)>& h)
{
    // The height function gets point indices, not coordinates. 25 by 19 points at pitch 0.5 reach
    // from (0, 0) to (12, 9).
    ShapedWork w(nx, ny, pitch, h);
    DmfState state;
    // A failed ASSERT leaves only this helper. The calling test goes on without the file and fails
    // later at its own checks.
    ASSERT_EQ(dmf_write(w.grid, state, 2, 0, path), kDmfOk);
}

// The samples in a private folder, the settings changed by `ini` ("KEY=value" lines replacing
// the sample's), the program started with `args` ("$D/" names the folder).
struct Program : ProgramFixture<ScriptCore> {
    Program(const std::vector<std::string>& args, const std::vector<std::string>& ini, bool batch)
    {
        // Takes the files of the top folder only, without descending into subfolders.
        for (const auto& e : std::filesystem::directory_iterator(kSamples))
            if (e.is_regular_file() && e.path().filename() != "velmor.mes")
                std::filesystem::copy_file(e.path(), dir.file(e.path().filename().string()));
        std::string text = read_file(dir.file("velmor.ini"));
        std::vector<std::string> lines = ini;
        // Added last and treated like the caller's lines, so it wins over a Target_LOGdir in ini.
        // The batch tests read velmor.log from this folder.
        lines.push_back("Target_LOGdir=" + dir.dir());  // the log in the folder too
        for (const std::string& line : lines) {
            // The key keeps its '=', so "MULTI THREAD=" can't match a longer key that merely
            // begins the same way. Every line passed in must contain one.
            const std::string key = line.substr(0, line.find('=') + 1);
            // The newline in front ties the key to the start of a line. Only the first match is
            // replaced, and a key on the very first line of the file would not be found.
            const size_t at = text.find("\n" + key);
            EXPECT_NE(at, std::string::npos) << key;
            // A key that the sample lacks is reported as a failure and left out, not appended.
            if (at == std::string::npos) continue;
            // The replaced span starts after the newline before the key and stops before the one
            // behind it, so both stay. On a last line without a newline, end is npos and replace()
            // stops at the end of the text.
            const size_t end = text.find('\n', at + 1);
            text.replace(at + 1, end - at - 1, line);
        }
        // Must precede start(), so that the program finds the changed settings.
        write_file(dir.file("velmor.ini"), text);
        start(args, batch ? 1 : 0);
    }
    // Empty when no box has been shown, so comparing it with a message fails cleanly in that case.
    std::string last_box() const { return platform.boxes.empty() ? "" : platform.boxes.back().text; }
    // Searches every box so far for a part of its text, for cases where the message need not be
    // the last one.
    bool any_box(const std::string& text) const
    {
        for (const auto& b : platform.boxes)
            if (b.text.find(text) != std::string::npos) return true;
        return false;
    }
};

// A snapshot: the commands change the grid in place, so the state before one has to be copied out
// first. The same holds for paint().
std::vector<float> heights(const App& a) { return std::vector<float>(a.work.heights, a.work.heights + a.work.cellCount); }
std::vector<uint8_t> paint(const App& a) { return std::vector<uint8_t>(a.work.paint, a.work.paint + a.work.cellCount); }

// Stricter than comparing floats: 0.0 and -0.0 differ here, while equal NaN patterns match. The
// sizes are compared first, which keeps memcmp from reading past the shorter vector.
bool same_bytes(const std::vector<float>& a, const std::vector<float>& b)
{
    return a.size() == b.size() && std::memcmp(a.data(), b.data(), a.size() * sizeof(float)) == 0;
}

// A plate at 10 with a boss of 2 over the middle, pitch 0.5.
float plate_boss(int32_t ix, int32_t iy) { return ix >= 8 && ix <= 16 && iy >= 6 && iy <= 12 ? 12.0f : 10.0f; }

// Random heights of a larger work.
float rough(int32_t ix, int32_t iy) { return 5.0f + float((ix * 37 + iy * 91) % 17) * 0.05f; }

// Drops the top byte, so two pixels are compared by their colour alone.
uint32_t rgb(uint32_t pixel) { return pixel & 0xFFFFFFu; }

// Pixels of the view rectangle of the window in `colour`.
int64_t count_in_view(App& a, RasterPixel colour)
{
    // The surface is fetched anew for each count, since a resize between two counts changes its
    // size and stride.
    const SurfaceView s = a.platform.window_surface();
    const Rect& v = a.state.view_rect;
    int64_t n = 0;
    // The view is cut to the surface on all four sides. Without that, a view reaching past an edge
    // would index outside the pixels; an empty overlap gives 0.
    for (int32_t y = std::max(v.top, 0); y < std::min(v.bottom, s.height); ++y)
        for (int32_t x = std::max(v.left, 0); x < std::min(v.right, s.width); ++x)
            n += rgb(s.pixels[size_t(y) * size_t(s.stride) + size_t(x)]) == rgb(colour);
    return n;
}

}  // namespace

// Each batch code is run in the program and, with the same heights and marks, directly through the
// work model. The two results must agree bit for bit, and one undo must bring back heights and
// paint.
TEST(OffsetCommand, BatchCodesChooseTheOffsetAndUndoGivesItBack)
{
    struct Case {
        int64_t code;
        float value;
        // The 0 belongs to this table only; the program itself must report kOffsetDirZ, which is
        // why the check further down translates it.
        int32_t direction;  // of the reference offset, 0 for Z
        bool paintOnly;
    };
    // Read as pairs: 1 and 2 offset along the normal, 11 and 12 in Z, and the second of each pair
    // moves the marked points only. Code 21 is the horizontal offset of the whole work. The value
    // -1.5 covers an offset that lowers the surface.
    const Case cases[] = {
        {1, 0.75f, kOffsetDirNormal, false}, {21, 0.75f, kOffsetDirHorizontal, false}, {11, -1.5f, 0, false},
        {2, 0.75f, kOffsetDirNormal, true},  {12, 0.5f, 0, true},
    };
    // Every code gets a fresh program, so neither heights nor undo data carry over from the case
    // before.
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "code " << c.code);
        Program p({"$D/cut.dmf"}, {"MULTI THREAD=3"}, false);
        write_work(p.dir.file("cut.dmf"), 25, 19, 0.5, plate_boss);
        p.core.script = [&](App& a) {
            // A work read from a file has shape 2, a block made by -D has shape 1. This confirms
            // that the file was loaded before anything is compared.
            ASSERT_EQ(a.work.shape, 2);
            // Marks all of row 9, indices 225 to 249. The row crosses the boss at columns 8 to 16,
            // so a marked offset meets both heights and the steps between them.
            for (int32_t ix = 0; ix < 25; ++ix) a.work.paint[size_t(9) * 25 + size_t(ix)] = PaintBits::mark;
            const std::vector<float> before = heights(a);
            const std::vector<uint8_t> paintBefore = paint(a);
            // The reference: the work model's own offset of the same heights.
            ShapedWork ref(25, 19, 0.5, plate_boss);
            // The same row as in the program. With other marks the paint-only codes would have
            // nothing comparable.
            for (int32_t ix = 0; ix < 25; ++ix) ref.paint_at(ix, 9) = PaintBits::mark;
            work_save_undo(ref.grid, ref.nc.link());
            ScriptedOffsetHost host;
            OffsetRun run = ref.run(host);
            ref.state.offset_direction = c.direction;
            // The Z offsets work on the grid directly and return nothing that is checked here. The
            // others go through the run and must report that they finished; an unfinished
            // reference would make the comparison worthless.
            if (c.direction == 0) c.paintOnly ? work_offset_z_marked(ref.grid, c.value) : work_offset_z(ref.grid, c.value);
            else ASSERT_EQ(c.paintOnly ? work_offset_marked(run, c.value) : work_offset_whole(run, c.value), kOffsetDone);

            // The distance comes from the settings; the command's parameter carries the code
            // alone.
            a.settings.define.offset_value = c.value;
            // Cleared so that a caption from start-up or from loading is not taken for the
            // offset's own.
            p.platform.progress.log.clear();
            a.platform.send_command(32788, c.code);
            EXPECT_TRUE(same_bytes(heights(a), heights_of(ref.grid)));
            EXPECT_DOUBLE_EQ(a.work.topZ, ref.grid.topZ);
            EXPECT_DOUBLE_EQ(a.work.bottomZ, ref.grid.bottomZ);
            // The direction used stays in the work's state after the command, for Z as kOffsetDirZ
            // instead of the table's 0.
            EXPECT_EQ(a.work_state.offset_direction, c.direction == 0 ? kOffsetDirZ : c.direction);
            EXPECT_EQ(a.work_state.offset_paint_only, c.paintOnly ? 1 : 0);
            // The long offsets show their progress.
            bool shown = false;
            for (const std::string& line : p.platform.progress.log) shown = shown || line == "caption オフセット中";
            EXPECT_EQ(shown, c.direction != 0);
            // The gate must be idle again once the command has returned, for the short Z offsets
            // too.
            EXPECT_EQ(a.state.gate.phase, RunPhase::Idle);

            work_swap_undo(a.work, *a.display, app_undo_link(a));
            // The marks were set before the command, so they are part of the undo copy and come
            // back together with the heights.
            EXPECT_TRUE(same_bytes(heights(a), before));
            EXPECT_EQ(paint(a), paintBefore);
        };
        EXPECT_EQ(p.run(), 0);
    }
}

// A block 5 high made on the command line has no cut surface. The test checks which offsets leave
// it alone, which one falls back to Z, and that code 0 opens the dialog.
TEST(OffsetCommand, NothingForZeroOrASidewaysOffsetOfABlock)
{
    Program p({"-D(10,8,5,0,0,0)"}, {}, false);
    p.core.script = [&](App& a) {
        ASSERT_EQ(a.work.shape, 1);
        struct Case {
            const char* name;
            int64_t code;
            float value;
            float top;
        };
        // The cases run in this order on one block. The first two must leave it at 5, and only
        // then does the third give 5 + 2 = 7.
        const Case cases[] = {
            {"offset 0", 1, 0.0f, 5.0f},
            {"sideways, the block uncut", 21, 2.0f, 5.0f},
            {"along the normal, the block uncut: in Z", 1, 2.0f, 7.0f},
        };
        for (const Case& c : cases) {
            SCOPED_TRACE(c.name);
            a.settings.define.offset_value = c.value;
            a.platform.send_command(32788, c.code);
            // The first and the last point stand for the whole block, which is flat.
            EXPECT_FLOAT_EQ(a.work.heights[0], c.top);
            EXPECT_FLOAT_EQ(a.work.heights[a.work.cellCount - 1], c.top);
        }
        // The interactive command opens its dialog.
        a.platform.send_command(32788, 0);
        // An ASSERT, because back() on an empty list in the next line would be undefined.
        ASSERT_FALSE(p.platform.dialogs.empty());
        EXPECT_EQ(p.platform.dialogs.back().dialog, 201);
    };
    p.run();
}

// Stops an offset from inside its own message pumping and checks that nothing of it remains:
// heights, paint and undo copy are those from before. A second offset must then run through, which
// shows that the cancelled one left no state behind.
TEST(OffsetCommand, EscapeAtTheThirdPumpCancelsWithEightWorkers)
{
    Program p({"$D/cut.dmf"}, {"MULTI THREAD=8"}, false);
    // 38400 points with uneven heights give the eight workers real work, and any height written
    // before the cancel would show in the comparison.
    write_work(p.dir.file("cut.dmf"), 160, 240, 0.05, rough);
    p.core.script = [&](App& a) {
        ASSERT_EQ(a.settings.define.offset_thread_count, 8);
        // The slices must cover the configured eight workers before the command starts.
        ASSERT_GE(a.work_state.row_slices.size(), 8u) << "sized at start-up";
        const std::vector<float> before = heights(a);
        const std::vector<uint8_t> paintBefore = paint(a);
        a.settings.define.offset_value = 0.4f;
        p.platform.pump_step_ms = 20;
        // Counted from the pumps made so far: if 10 have passed, the key arrives at pump 13.
        // Start-up and loading have pumped already, so a fixed number could be over before the
        // offset begins.
        p.platform.at_pump(p.platform.pump_calls() + 3, msg_key(MsgKind::KeyDown, vk::escape));
        a.platform.send_command(32788, 1);
        EXPECT_EQ(p.last_box(), "オフセットを中止しました。");
        EXPECT_TRUE(same_bytes(heights(a), before)) << "the work as it was";
        EXPECT_EQ(paint(a), paintBefore);
        EXPECT_EQ(a.state.gate.phase, RunPhase::Idle);
        // Undo still works: its copy is the work before the offset.
        work_swap_undo(a.work, *a.display, app_undo_link(a));
        EXPECT_TRUE(same_bytes(heights(a), before));
        // The next offset runs to its end.
        p.platform.user_input(msg_key(MsgKind::KeyUp, vk::escape));
        // Undoes the set-up of the cancel. The key was released just before, because an escape
        // still held would stop this offset as well.
        p.platform.pump_step_ms = 0;
        // The number of boxes is compared, not the last text, since the box of the first cancel is
        // still in the list.
        const size_t boxes = p.platform.boxes.size();
        a.platform.send_command(32788, 1);
        EXPECT_EQ(p.platform.boxes.size(), boxes);
        // Guards against an offset that ends without a message and without having done anything.
        EXPECT_FALSE(same_bytes(heights(a), before));
        work_swap_undo(a.work, *a.display, app_undo_link(a));
        EXPECT_TRUE(same_bytes(heights(a), before));
    };
    EXPECT_EQ(p.run(), 0);
}

// The key goes down before the command and is never released, so it is the held state that counts
// here, not a key event during the offset. In the window the offset stops with its message; in
// batch mode it runs to the end.
TEST(OffsetCommand, AHeldEscapeKeyStopsOnlyOutsideBatchMode)
{
    for (bool batch : {false, true}) {
        SCOPED_TRACE(batch ? "batch mode" : "window");
        Program p({"$D/cut.dmf"}, {"MULTI THREAD=4"}, batch);
        write_work(p.dir.file("cut.dmf"), 40, 60, 0.1, rough);
        p.core.script = [&](App& a) {
            const std::vector<float> before = heights(a);
            a.settings.define.offset_value = 0.3f;
            p.platform.user_input(msg_key(MsgKind::KeyDown, vk::escape));
            a.platform.send_command(32788, 1);
            // One line for both modes: unchanged heights are expected in the window, changed ones
            // in batch mode.
            EXPECT_EQ(same_bytes(heights(a), before), !batch);
            EXPECT_EQ(p.any_box("オフセットを中止しました。"), !batch);
        };
        p.run();
        // Read after run() has returned, when the program has ended. The cancel message must not
        // appear in the log either.
        if (batch) {
            EXPECT_EQ(read_file(p.dir.file("velmor.log")).find("中止"), std::string::npos);
        }
    }
}

// Asks for an offset far too wide for the pitch under a tight memory limit. The command must
// refuse it, keep the heights and record the failure in both modes.
TEST(OffsetCommand, KernelTablesBeyondTheMemoryAreRefused)
{
    for (bool batch : {false, true}) {
        SCOPED_TRACE(batch ? "batch mode" : "window");
        Program p({"$D/cut.dmf"}, {}, batch);
        write_work(p.dir.file("cut.dmf"), 20, 20, 0.01, rough);
        p.core.script = [&](App& a) {
            // The size of the request depends on this pitch: 50 divided by 0.01 is 5000 points to
            // each side, against a work of only 20 by 20.
            ASSERT_DOUBLE_EQ(a.work.pitch, 0.01);
            // Leaves 8 MiB above what the loaded work already takes. The work itself still fits,
            // so it is the offset's own tables that meet the limit.
            a.work.config.memoryLimit = work_memory_bytes(a.work) + (8u << 20);
            const std::vector<float> before = heights(a);
            a.settings.define.offset_value = 50.0f;
            a.platform.send_command(32788, 1);
            EXPECT_TRUE(same_bytes(heights(a), before));
            // The code is set in the window as well, where the box reports the same failure.
            EXPECT_EQ(a.state.batch_failure, 7);
            if (!batch) {
                EXPECT_EQ(p.last_box(), "Memory over! Try again!");
            }
        };
        p.run();
        if (batch) {
            EXPECT_NE(read_file(p.dir.file("velmor.log")).find("Memory over! Try again!"), std::string::npos);
        }
    }
}

// Paints where the work stands above the basic model and checks every point, painted or not. The
// two refusals must leave the paint empty, set failure 2 and name their reason in the log.
TEST(DifferenceCommand, PaintsThePlusSideAndRefusesWhatItCannotDo)
{
    // The work 0.5 above the model on the boss; the model a plate at 10.
    struct Case {
        const char* name;
        std::vector<std::string> args;
        int32_t byPen, pen;
        // A part of the message to find in the log, not the whole line.
        const char* box;  // "" none
        bool painted;
    };
    // Only the runs with -K name a basic model. The last case has one, so its refusal can come
    // from pen 50 alone.
    const Case cases[] = {
        {"by height in pen 3", {"$D/cut.dmf", "-K", "$D/model.dmf"}, 1, 3, "", true},
        {"no basic model", {"$D/cut.dmf"}, 0, 1, "Please select!", false},
        {"a pen that cannot paint", {"$D/cut.dmf", "-K", "$D/model.dmf"}, 1, 50, "ペン50では塗れません", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Program p(c.args, {}, true);
        write_work(p.dir.file("cut.dmf"), 25, 19, 0.5, [](int32_t ix, int32_t iy) { return plate_boss(ix, iy) == 12 ? 10.5f : 10.0f; });
        write_work(p.dir.file("model.dmf"), 25, 19, 0.5, [](int32_t, int32_t) { return 10.0f; });
        p.core.script = [&](App& a) {
            DefineSettings& d = a.settings.define;
            d.difference_area = 1;
            // Far below the 0.5 by which the boss stands out and above the 0 of the plate, so the
            // boss alone counts as different.
            d.difference_margin = 0.01;
            d.difference_by_pen = c.byPen;
            d.difference_pen = c.pen;
            d.difference_offset = 1.0;  // grows the marks by one point around the boss, 0.5 below
            a.command_line.batch_diff_paint = 1;
            a.platform.send_command(32893);
            for (int32_t iy = 0; iy < 19; ++iy)
                for (int32_t ix = 0; ix < 25; ++ix) {
                    // The boss covers 9 by 7 points and the grown area 11 by 9, so the offset adds
                    // a ring of 36 points to the 63.
                    const bool boss = ix >= 8 && ix <= 16 && iy >= 6 && iy <= 12;
                    const bool grown = ix >= 7 && ix <= 17 && iy >= 5 && iy <= 13;
                    const uint8_t byte = a.work.paint[size_t(iy) * 25 + size_t(ix)];
                    // Pen 3 is held in the paint byte as 0x06, one bit up, just as pen 4 is 0x08
                    // in the emphasis test.
                    EXPECT_EQ(int(byte), c.painted && (boss || grown) ? 0x06 : 0) << "point " << ix << "," << iy;
                }
            EXPECT_EQ(a.state.batch_failure, c.painted ? 0 : 2);
        };
        p.run();
        const std::string log = read_file(p.dir.file("velmor.log"));
        // Tests the first character, so a case with an empty text makes no demand on the log.
        if (*c.box) {
            EXPECT_NE(log.find(c.box), std::string::npos) << log;
        }
        // Converted to std::string because c.box is a pointer, and comparing it with a literal
        // would compare addresses.
        if (std::string(c.box) == "Please select!") {
            EXPECT_NE(log.find("Basic Model"), std::string::npos) << log;
        }
    }
}

// One painted point in the middle of a flat work shows whether a pen grew: its neighbour takes the
// same byte or stays 0. The second part sends the same command in the window, where only a dialog
// may appear.
TEST(EmphasisCommand, TheBatchGrowsAPenAndRefusesOthers)
{
    struct Case {
        int64_t pen;
        bool grown;
    };
    // 4 and 99 are accepted. The other three must fail with code 2 and paint nothing, although the
    // middle point is painted in their cases too.
    const Case cases[] = {{4, true}, {99, true}, {0, false}, {8, false}, {50, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "pen " << c.pen);
        Program p({"$D/cut.dmf"}, {}, true);
        write_work(p.dir.file("cut.dmf"), 9, 9, 1.0, [](int32_t, int32_t) { return 3.0f; });
        p.core.script = [&](App& a) {
            // Index 40, the centre of the 9 by 9 points. Pen 99 is tried on the byte 0x01, every
            // other case on that of pen 4.
            a.work.paint[4 * 9 + 4] = c.pen == 99 ? 0x01 : 0x08;
            // At pitch 1.0 this width reaches exactly the next point, index 41. The corner at
            // index 0 lies four columns and four rows away and has to stay clear.
            a.dialogs.values.emphasis_width = 1.0;
            a.platform.send_command(32894, c.pen);
            const uint8_t neighbour = a.work.paint[4 * 9 + 5];
            EXPECT_EQ(int(neighbour), c.grown ? (c.pen == 99 ? 0x01 : 0x08) : 0);
            EXPECT_EQ(int(a.work.paint[0]), 0);
            EXPECT_EQ(a.state.batch_failure, c.grown ? 0 : 2);
            // Undo takes the growth back.
            work_swap_undo(a.work, *a.display, app_undo_link(a));
            // Also holds for the refused pens, where the neighbour was never painted.
            EXPECT_EQ(int(a.work.paint[4 * 9 + 5]), 0);
        };
        p.run();
    }
    // In the window the dialog chooses the pen, whatever lParam says; unanswered, it is cancelled.
    Program p({"$D/cut.dmf"}, {}, false);
    write_work(p.dir.file("cut.dmf"), 9, 9, 1.0, [](int32_t, int32_t) { return 3.0f; });
    p.core.script = [&](App& a) {
        a.work.paint[4 * 9 + 4] = 0x08;
        a.platform.send_command(32894, 4);
        EXPECT_EQ(int(a.work.paint[4 * 9 + 5]), 0);
    };
    p.run();
    // Exactly one dialog: the command asked once, and the pen 4 given as its parameter did not let
    // it pass the question.
    ASSERT_EQ(p.platform.dialogs.size(), 1u);
    EXPECT_EQ(p.platform.dialogs[0].dialog, 272);
    EXPECT_TRUE(p.platform.boxes.empty());
}

// Presses the difference keys in turn and checks the display state and the pixels after each. In
// TMP mode the lines are gone after the next full redraw, while in ALWAYS mode they stay until a
// key hides them.
TEST(DifferenceKeys, OverlayOfBothModes)
{
    // The boss 2 above a model plate at 10: plus lines there, no minus lines.
    struct Step {
        // Names what the step does. Paint and Size are not sent as messages but carried out by
        // calls in the loop below.
        MsgKind kind;
        uint32_t key, ch;
        // The cases show 2 after a plus key, 3 after minus, 1 after L and 0 once hidden.
        int32_t state;  // the display state after it
        bool plus;      // plus-colour pixels in the view
    };
    struct Case {
        const char* name;
        bool always;
        std::vector<Step> steps;
    };
    // In the first case the state remains 2 after the redraw though the lines are gone: in TMP
    // mode it does not tell what is on the screen. Both plus keys are used, the second one to
    // switch off what the first switched on, and L works with either character.
    const Case cases[] = {
        {"TMP: + draws once, a full redraw removes it",
         false,
         {{MsgKind::KeyDown, vk::oem_plus, '+', 2, true}, {MsgKind::Paint, 0, 0, 2, false}}},
        {"TMP: - draws nothing over a work above the model", false, {{MsgKind::KeyDown, vk::subtract, 0, 3, false}}},
        {"ALWAYS: + shows, + again hides",
         true,
         {{MsgKind::KeyDown, vk::add, 0, 2, true}, {MsgKind::KeyDown, vk::oem_plus, '+', 0, false}}},
        {"ALWAYS: L survives a resize",
         true,
         {{MsgKind::KeyDown, 'L', 'L', 1, true}, {MsgKind::Size, 0, 0, 1, true}, {MsgKind::KeyDown, 'L', 'l', 0, false}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Program p({"$D/cut.dmf", "-K", "$D/model.dmf"}, {c.always ? "DIFFERENCE MODE=ALWAYS" : "DIFFERENCE MODE=TMP"},
                  false);
        write_work(p.dir.file("cut.dmf"), 25, 19, 0.5, plate_boss);
        write_work(p.dir.file("model.dmf"), 25, 19, 0.5, [](int32_t, int32_t) { return 10.0f; });
        p.core.script = [&](App& a) {
            // Lets the pending start-up messages finish first, so that the counts below start from
            // a settled picture.
            p.platform.run_until_idle();
            EXPECT_TRUE(a.work.basic.empty()) << "loaded when a key needs it";
            const RasterPixel plus = a.resources.plusPen.colour, minus = a.resources.minusPen.colour;
            EXPECT_EQ(count_in_view(a, plus), 0);
            // The axis triad and marker are red as the minus colour is: they stay as they are.
            const int64_t red = count_in_view(a, minus);
            for (const Step& s : c.steps) {
                if (s.kind == MsgKind::Paint) {
                    // Called directly, because the step needs a full redraw of the view and not
                    // just a repaint of the window.
                    app_redraw_view(a, true, false);
                } else if (s.kind == MsgKind::Size) {
                    p.platform.user_resize(SizeRestored, 700, 500);
                    p.platform.run_until_idle();
                } else {
                    p.platform.user_input(msg_key(s.kind, s.key, s.ch));
                    p.platform.run_until_idle();
                }
                // From the first key on the model is in memory and stays there through redraw and
                // resize.
                EXPECT_FALSE(a.work.basic.empty());
                EXPECT_EQ(a.state.difference_display, s.state);
                // Only the presence of the colour is checked; how many pixels the lines take
                // depends on the size of the view.
                EXPECT_EQ(count_in_view(a, plus) > 0, s.plus);
                EXPECT_EQ(count_in_view(a, minus), red);
            }
        };
        p.run();
    }
}

// Without -K there is nothing to compare with. The key must then do nothing at all: no display
// state, and no box that would interrupt the user.
TEST(DifferenceKeys, IgnoredWithoutABasicModel)
{
    Program p({"$D/cut.dmf"}, {}, false);
    write_work(p.dir.file("cut.dmf"), 25, 19, 0.5, plate_boss);
    p.core.script = [&](App& a) {
        p.platform.user_input(msg_key(MsgKind::KeyDown, 'L', 'L'));
        p.platform.run_until_idle();
        EXPECT_EQ(a.state.difference_display, 0);
        EXPECT_TRUE(p.platform.boxes.empty());
    };
    p.run();
}

// Clicks on one point in FindLine mode and reads the text painted into row 7 of the panel. The
// cases differ in whether a model is named, whether it is already loaded and whether its grid
// matches the work's.
TEST(FindLinePick, TheGapsToTheBasicModelInThePanel)
{
    // model.dmf has the work's grid; narrow.dmf one column less, so that loaded onto the work
    // it has no data over the last column.
    struct Case {
        const char* name;
        std::vector<std::string> args;
        bool held;  // the basic model loaded before the pick
        int32_t column, row;
        // Compared in full with its tabs and padding, so a change of the number format fails here
        // too.
        const char* gapA;  // what value row 7 shows; null: nothing
    };
    // On the boss the gap is 12 - 10 = 2, on the plate 10 - 10 = 0. The narrow model has columns 0
    // to 23, so column 24 has no data once it is loaded; while it is still only a file, its
    // different grid means that nothing is shown at all.
    const Case cases[] = {
        {"on the boss, 2 above the model's file", {"$D/cut.dmf", "-K", "$D/model.dmf"}, false, 12, 9, "\t\t   2.00000"},
        {"on the plate, on the model's file", {"$D/cut.dmf", "-K", "$D/model.dmf"}, false, 2, 2, "\t\t   0.00000"},
        {"on the boss, the model held", {"$D/cut.dmf", "-K", "$D/narrow.dmf"}, true, 12, 9, "\t\t   2.00000"},
        {"no data of the model held there", {"$D/cut.dmf", "-K", "$D/narrow.dmf"}, true, 24, 0, "\tnone"},
        {"a file of another grid, not held", {"$D/cut.dmf", "-K", "$D/narrow.dmf"}, false, 12, 9, nullptr},
        {"no basic model", {"$D/cut.dmf"}, false, 12, 9, "\t-"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Program p(c.args, {}, false);
        write_work(p.dir.file("cut.dmf"), 25, 19, 0.5, plate_boss);
        write_work(p.dir.file("model.dmf"), 25, 19, 0.5, [](int32_t, int32_t) { return 10.0f; });
        write_work(p.dir.file("narrow.dmf"), 24, 19, 0.5, [](int32_t, int32_t) { return 10.0f; });
        p.core.script = [&](App& a) {
            p.platform.run_until_idle();
            if (c.held) {
                // Loads the model ahead of the click. If that failed, the case would quietly test
                // the one without a held model.
                ASSERT_EQ(app_basic_model(a), 1);
            }
            a.platform.send_command(254);  // FindLine
            // Points are stored row by row: column 12 in row 9 is 9 * 25 + 12 = 237.
            const size_t at = size_t(c.row) * size_t(a.work.nx) + size_t(c.column);
            // screenXY holds the x of all points first and then the y of all points. With 475
            // points, number 237 has its x at 237 and its y at 712.
            const Point pt{a.work.screenXY[at], a.work.screenXY[size_t(a.work.cellCount) + at]};
            // Cleared right before the click, so that a row 7 painted earlier is not mistaken for
            // the answer.
            p.platform.painted.clear();
            p.platform.user_input(msg_mouse(MsgKind::LButtonDown, pt.x, pt.y, mods::lbutton));
            p.platform.user_input(msg_mouse(MsgKind::LButtonUp, pt.x, pt.y));
            p.platform.run_until_idle();
            // Confirms that the click hit the intended point; otherwise the text would belong to a
            // different one.
            ASSERT_EQ(a.pick.picked_column, c.column);
            ASSERT_EQ(a.pick.picked_row, c.row);
            const Rect32& row7 = a.settings.panel.measuredValue[7];
            const StatusCell* shown = nullptr;
            // Runs on to the end without stopping at a match, so the last text painted into the
            // row counts, which is the one left on the screen.
            for (const StatusCell& cell : p.platform.painted)
                if (cell.rect == StatusRect{row7.left, row7.top, row7.right, row7.bottom}) shown = &cell;
            if (!c.gapA) {
                EXPECT_EQ(shown, nullptr);
                // Leaves the script only; the program still goes on to its exit.
                return;
            }
            // Must stop here on null, since the next check reads through the pointer.
            ASSERT_NE(shown, nullptr);
            EXPECT_EQ(shown->text, c.gapA);
            // Above the model the line from the point down to the model is drawn in the plus pen.
            const bool above = std::string(c.gapA) == "\t\t   2.00000";
            // Works in both directions: the plus colour has to be absent in the cases that show no
            // gap of 2, such as the plate at 0.
            EXPECT_EQ(count_in_view(a, a.resources.plusPen.colour) > 0, above);
        };
        p.run();
    }
}
