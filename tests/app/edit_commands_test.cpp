// The work editing commands from their dialogs, in the program on the headless platform with
// scripted dialog answers: the rotate or mirror, move, offset and XYZ cut dialogs with what they
// show, snap and store; the operations they start with their undo copies and sounds; the paint
// commands and the removed volume; nothing at all without a work.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "app/base/batch.h"
#include "app/dialogs/edit_dialogs.h"
#include "app/dialogs/work_edit.h"
#include "platform/numtext.h"
#include "tests/app/app_program.h"
#include "tests/work/offset_test_util.h"
#include "work/work_files.h"
#include "work/work_reshape.h"

namespace {

using H = HeadlessPlatform;

// A work file of nx by ny points at `pitch` from (0, 0); `paint` gives the paint bytes.
void write_work(const std::string& path, int32_t nx, int32_t ny, double pitch, const std::function<float(int32_t, int32_t)>& h,
                const std::function<uint8_t(int32_t, int32_t)>& paint = {})
{
    ShapedWork w(nx, ny, pitch, h);
    if (paint)
        for (int32_t iy = 0; iy < ny; ++iy)
            for (int32_t ix = 0; ix < nx; ++ix) w.paint_at(ix, iy) = paint(ix, iy);
    DmfState state;
    ASSERT_EQ(dmf_write(w.grid, state, 2, 0, path), kDmfOk);
}

// Heights that tell every point apart.
float ramp(int32_t ix, int32_t iy) { return 10.0f + float(ix) * 0.25f + float(iy) * 0.0625f; }
// A plate at 10 with a boss of 2.
float plate_boss(int32_t ix, int32_t iy) { return ix >= 3 && ix <= 6 && iy >= 2 && iy <= 4 ? 12.0f : 10.0f; }

// The program holding the work `work.dmf` written by `make`, and the test's steps after the
// start-up; `sound` switches SOUND on.
struct EditProgram : Program {
    explicit EditProgram(const std::function<void(const std::string&)>& make, const std::string& ini = "")
        : Program({"$D/work.dmf"}, ini)
    {
        make(dir.file("work.dmf"));
    }
    void with(const std::function<void(App&)>& steps)
    {
        core.after_steps = [&](App& a) {
            ASSERT_NE(a.work.shape, 0) << "the work loaded";
            steps(a);
            app_request_exit(a);
        };
        run();
    }
    // The next dialog: `steps` then OK (or Cancel).
    void answer(int32_t dialog, std::vector<H::DialogStep> steps, bool ok = true)
    {
        platform.dialog_scripts.push_back({dialog, std::move(steps), ok});
    }
    const H::DialogRecord& last_dialog() const { return platform.dialogs.back(); }
};

std::vector<float> heights(const App& a) { return std::vector<float>(a.work.heights, a.work.heights + a.work.cellCount); }
std::vector<uint8_t> paint(const App& a) { return std::vector<uint8_t>(a.work.paint, a.work.paint + a.work.cellCount); }
// The undo copy's heights: the pair the work does not use now.
std::vector<float> undo_heights(const App& a)
{
    const float* other = a.work.heights == a.work.heightsA.data() ? a.work.heightsB.data() : a.work.heightsA.data();
    return std::vector<float>(other, other + a.work.cellCount);
}
bool same_bytes(const std::vector<float>& a, const std::vector<float>& b)
{
    return a.size() == b.size() && std::memcmp(a.data(), b.data(), a.size() * sizeof(float)) == 0;
}

std::vector<int32_t> checked(const std::vector<ControlState>& controls)
{
    std::vector<int32_t> out;
    for (const ControlState& c : controls)
        if (c.checked) out.push_back(c.id);
    return out;
}

}  // namespace

// Dialog 216 snaps every enabled limit to the grid within the work and its other limit, on OK
// and whenever it is drawn again; the line buttons step by the pitch and refuse to grow the
// window past the work. OK cuts the work to the window.
TEST(XyzCutDialog, SnapsStepsAndRefusesToEnlarge)
{
    struct Case {
        const char* name;
        std::vector<H::DialogStep> steps;
        double max_x, min_x;  // the limits after OK
        std::string box;      // the message shown, if any
    };
    const Case cases[] = {
        {"7.3 snaps up to 7.5", {H::click(1255), H::type(1016, "7.3")}, 7.5, 0.0, ""},
        {"7.2 snaps down to 7.0", {H::click(1255), H::type(1016, "7.2")}, 7.0, 0.0, ""},
        {"a maximum past the work is the work's", {H::click(1255), H::type(1016, "25")}, 20.0, 0.0, ""},
        {"a minimum past the maximum is one pitch below it",
         {H::click(1255), H::type(1016, "8"), H::click(1257), H::type(1015, "30")}, 8.0, 7.5, ""},
        {"a maximum typed below the minimum pulls the minimum one pitch below it",
         {H::click(1257), H::type(1015, "5"), H::click(1255), H::type(1016, "1")}, 1.0, 0.5, ""},
        {"XMAX up at the work's maximum cannot enlarge", {H::click(1255), H::line_up(1253)}, 20.0, 0.0, "It cannot enlarge."},
        {"XMAX down steps by the pitch", {H::click(1255), H::line_down(1253), H::line_down(1253)}, 19.0, 0.0, ""},
        {"XMIN down at the work's minimum cannot enlarge", {H::click(1257), H::line_down(1251)}, 20.0, 0.0, "It cannot enlarge."},
        {"XMIN up steps by the pitch", {H::click(1257), H::line_up(1251)}, 20.0, 0.5, ""},
        {"a limit switched off again is the work's", {H::click(1255), H::type(1016, "7.3"), H::click(1255)}, 20.0, 0.0, ""},
        {"a disabled field cannot be typed into", {H::type(1016, "7.3")}, 20.0, 0.0, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EditProgram p([](const std::string& f) { write_work(f, 41, 9, 0.5, plate_boss); });
        p.with([&](App& a) {
            ui_set_english(true);
            p.answer(216, c.steps);
            a.platform.send_command(32817);
            ui_set_english(false);
            ASSERT_EQ(p.platform.dialogs.size(), 1u);
            const H::DialogRecord& r = p.last_dialog();
            EXPECT_EQ(r.caption, "XYZ-Cut");
            EXPECT_EQ(r.shown(1014).text, "    12.00000");
            EXPECT_EQ(r.shown(1019).text, "     0.00000");
            EXPECT_EQ(r.shown(1016).text, "   20.000");
            EXPECT_EQ(r.shown(1017).text, "    0.000");
            for (int32_t id : {1016, 1018, 1015, 1017, 1253, 1254, 1251, 1252}) EXPECT_FALSE(r.shown(id).enabled) << id;
            EXPECT_EQ(a.dialogs.edit.cut_max_x, c.max_x);
            EXPECT_EQ(a.dialogs.edit.cut_min_x, c.min_x);
            // The work is cut to the window.
            EXPECT_DOUBLE_EQ(a.work.maxX, c.max_x);
            EXPECT_DOUBLE_EQ(a.work.originX, c.min_x);
            EXPECT_DOUBLE_EQ(a.work.maxY, 4.0);
            if (c.box.empty()) {
                EXPECT_TRUE(p.platform.boxes.empty()) << p.platform.boxes.back().text;
            } else {
                ASSERT_EQ(p.platform.boxes.size(), 1u);
                EXPECT_EQ(p.platform.boxes[0].text, c.box);
            }
        });
    }
}

// OK crops the work to the snapped window and applies the Z values; with a pitch of 0 the limits
// cannot be switched on.
TEST(XyzCutDialog, OkCutsTheWorkAndAZeroPitchKeepsTheLimitsOff)
{
    EditProgram p([](const std::string& f) { write_work(f, 41, 9, 0.5, plate_boss); });
    p.with([&](App& a) {
        p.answer(216, {H::click(1255), H::type(1016, "7.3"), H::type(1014, "11")});
        a.platform.send_command(32817);
        EXPECT_DOUBLE_EQ(a.work.maxX, 7.5);
        EXPECT_EQ(a.work.nx, 16);
        EXPECT_FLOAT_EQ(*std::max_element(a.work.heights, a.work.heights + a.work.cellCount), 11.0f);
        // Undo gives back the whole work.
        work_swap_undo(a.work, *a.display, app_undo_link(a));
        EXPECT_DOUBLE_EQ(a.work.maxX, 20.0);

        // Z only: the window as wide as the work.
        p.answer(216, {H::type(1019, "10.5")});
        a.platform.send_command(32817);
        EXPECT_EQ(a.work.nx, 41);
        EXPECT_FLOAT_EQ(*std::min_element(a.work.heights, a.work.heights + a.work.cellCount), 10.5f);

        const double pitch = a.work.pitch;
        a.work.pitch = 0.0;
        p.answer(216, {H::click(1255), H::type(1016, "7.3")}, false);
        a.platform.send_command(32817);
        a.work.pitch = pitch;
        const H::DialogRecord& r = p.last_dialog();
        for (int32_t id : {1255, 1256, 1257, 1258}) EXPECT_FALSE(r.shown(id).enabled) << id;
        EXPECT_GE(r.refused, 2) << "neither the box nor the field took the steps";
    });
}

// Dialog 201: the direction on a working copy, Z without the undo layer, the two boxes at once.
TEST(OffsetDialog, DirectionsAndBoxes)
{
    struct Case {
        const char* name;
        int32_t keep_undo;
        std::vector<H::DialogStep> steps;
        bool ok;
        std::vector<int32_t> checked_shown;  // as it opened
        bool normal_enabled;
        int32_t direction, paint_only, soft;  // after it
        bool soft_enabled;                    // as it closed
    };
    const Case cases[] = {
        {"opens on the direction held", 1, {}, true, {204}, true, 1, 0, 0, false},
        {"without the undo layer it opens on Z, Normal disabled", 0, {H::click(204)}, true, {205}, false, 2, 0, 0, false},
        {"paint only enables the soft boundary", 1, {H::click(1264), H::click(1265)}, true, {204}, true, 1, 1, 1, true},
        {"Z disables the soft boundary without clearing it", 1, {H::click(1264), H::click(1265), H::click(205)}, true, {204}, true,
         2, 1, 1, false},
        {"paint only off clears the soft boundary", 1, {H::click(1264), H::click(1265), H::click(1264)}, true, {204}, true, 1, 0, 0,
         false},
        {"Cancel keeps the direction but not the boxes", 1, {H::click(207), H::click(1264)}, false, {204}, true, 1, 1, 0, true},
        {"horizontal chosen", 1, {H::click(207)}, true, {204}, true, 3, 0, 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EditProgram p([](const std::string& f) { write_work(f, 11, 9, 0.5, plate_boss); });
        p.with([&](App& a) {
            a.work.config.keepUndoLayer = c.keep_undo;
            a.settings.define.offset_value = 0.0f;  // the dialog alone
            p.answer(201, c.steps, c.ok);
            a.platform.send_command(32788);
            const H::DialogRecord& r = p.last_dialog();
            EXPECT_EQ(checked(r.opened), c.checked_shown);
            EXPECT_EQ(r.shown(204).enabled, c.normal_enabled);
            EXPECT_EQ(a.work_state.offset_direction, c.direction);
            EXPECT_EQ(a.work_state.offset_paint_only, c.paint_only);
            EXPECT_EQ(a.work_state.offset_soft, c.soft);
            bool soft_enabled = false;
            for (const ControlState& s : r.closed)
                if (s.id == 1265) soft_enabled = s.enabled;
            EXPECT_EQ(soft_enabled, c.soft_enabled);
        });
    }
}

// The offset from its dialog: 0 takes no undo copy, a sideways offset of an uncut block does
// nothing, a normal one of a block is applied in Z.
TEST(OffsetDialog, ZeroSidewaysAndNormalOffsetsOfABlock)
{
    EditProgram p([](const std::string& f) { write_work(f, 11, 9, 0.5, [](int32_t, int32_t) { return 10.0f; }); });
    p.with([&](App& a) {
        a.work.shape = 1;  // an uncut block
        const std::vector<float> undo_before = undo_heights(a);
        a.work.heights[0] = 9.0f;  // differs from the undo copy from here on
        p.answer(201, {H::type(206, "0")});
        a.platform.send_command(32788);
        EXPECT_TRUE(same_bytes(undo_heights(a), undo_before)) << "no undo copy was taken";
        a.work.heights[0] = 10.0f;

        p.answer(201, {H::click(207), H::type(206, "2")});
        a.platform.send_command(32788);
        EXPECT_FLOAT_EQ(a.settings.define.offset_value, 2.0f);
        EXPECT_FLOAT_EQ(a.work.heights[5], 10.0f) << "sideways: nothing";

        p.answer(201, {H::click(204), H::type(206, "2")});
        a.platform.send_command(32788);
        for (float h : heights(a)) ASSERT_FLOAT_EQ(h, 12.0f) << "normal of a block: in Z";
    });
}

// Dialog 223 on a working copy; the quarter turns exchange nx and ny with the layers turned as
// the work model turns them, the half turn and the mirrors keep the size.
TEST(RotateDialog, TurnsAndMirrorsTheWork)
{
    struct Case {
        int32_t radio;
        int32_t mode;
    };
    const Case cases[] = {{1040, 1}, {1041, 2}, {1042, 3}, {1038, 4}, {1039, 5}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mode);
        EditProgram p([](const std::string& f) { write_work(f, 10, 4, 0.5, ramp, [](int32_t ix, int32_t) { return uint8_t(ix % 3 == 0 ? 0x06 : 0); }); });
        p.with([&](App& a) {
            ShapedWork ref(10, 4, 0.5, ramp);
            for (int32_t ix = 0; ix < 10; ix += 3)
                for (int32_t iy = 0; iy < 4; ++iy) ref.paint_at(ix, iy) = 0x06;
            work_save_undo(ref.grid, ref.nc.link());  // the turn reads the undo copy, as the command's does
            ASSERT_EQ(work_rotate_mirror(ref.grid, c.mode), 1);
            const bool quarter = c.mode == 1 || c.mode == 3;

            p.answer(223, {H::click(c.radio)});
            a.platform.send_command(32826);
            EXPECT_EQ(a.dialogs.edit.rotate_mode, c.mode);
            EXPECT_EQ(a.work.nx, quarter ? 4 : 10);
            EXPECT_EQ(a.work.ny, quarter ? 10 : 4);
            EXPECT_EQ(a.work.lastCol, a.work.nx - 1);
            EXPECT_DOUBLE_EQ(a.work.maxX, a.work.originX + (a.work.nx - 1) * 0.5);
            EXPECT_DOUBLE_EQ(a.work.maxY, a.work.originY + (a.work.ny - 1) * 0.5);
            EXPECT_TRUE(same_bytes(heights(a), heights_of(ref.grid)));
            EXPECT_EQ(paint(a), std::vector<uint8_t>(ref.grid.paint, ref.grid.paint + ref.grid.cellCount));
            EXPECT_GE(a.work.rowScratch.count(), size_t(a.work.ny) + 2);
            EXPECT_GE(a.work.colScratch.count(), size_t(a.work.nx) + 2);
            EXPECT_TRUE(p.platform.boxes.empty());
        });
    }
    // Cancelled: nothing changes, the mode held stays.
    EditProgram p([](const std::string& f) { write_work(f, 10, 4, 0.5, ramp); });
    p.with([&](App& a) {
        const std::vector<float> before = heights(a);
        p.answer(223, {H::click(1042)}, false);
        a.platform.send_command(32826);
        EXPECT_EQ(a.dialogs.edit.rotate_mode, 1);
        EXPECT_EQ(a.work.nx, 10);
        EXPECT_TRUE(same_bytes(heights(a), before));
    });
}

// A quarter turn whose turned layout cannot be had leaves the work as it was, unturned.
TEST(RotateDialog, RefusedMemoryLeavesTheWorkByteIdentical)
{
    EditProgram p([](const std::string& f) { write_work(f, 4, 10, 0.5, ramp); });
    p.with([&](App& a) {
        const std::vector<float> before = heights(a);
        const std::vector<uint8_t> paint_before = paint(a);
        const std::vector<float> undo_before = undo_heights(a);
        // The held layout fits; the turned one (10 by 4) takes more.
        a.work.config.memoryLimit = work_layer_bytes(a.work.config, 10, 4) - 1;
        p.answer(223, {H::click(1040)});
        a.platform.send_command(32826);
        ASSERT_FALSE(p.platform.boxes.empty());
        EXPECT_EQ(p.platform.boxes.back().text, "Memory over! Try again!");
        EXPECT_NE(a.work.shape, 0) << "the work is still held";
        EXPECT_EQ(a.work.nx, 4);
        EXPECT_EQ(a.work.ny, 10);
        EXPECT_TRUE(same_bytes(heights(a), before));
        EXPECT_EQ(paint(a), paint_before);
        EXPECT_TRUE(same_bytes(undo_heights(a), undo_before));
    });
}

// Dialog 224: the mode acts at once, the targets open on the work's minimum corner; after an
// interactive move the undo copy is the moved work.
TEST(MoveDialog, MovesByAmountsAndToACorner)
{
    EditProgram p([](const std::string& f) { write_work(f, 11, 9, 0.5, plate_boss); });
    p.with([&](App& a) {
        p.answer(224, {H::type(1045, "3"), H::type(1046, "-2"), H::type(1047, "0.5")});
        a.platform.send_command(32827);
        const H::DialogRecord& first = p.last_dialog();
        EXPECT_EQ(checked(first.opened), std::vector<int32_t>{1043});
        EXPECT_TRUE(first.shown(1045).enabled);
        EXPECT_FALSE(first.shown(1048).enabled);
        EXPECT_DOUBLE_EQ(a.work.originX, 3.0);
        EXPECT_DOUBLE_EQ(a.work.originY, -2.0);
        EXPECT_FLOAT_EQ(a.work.heights[0], 10.5f);
        const std::vector<float> moved = heights(a);
        work_swap_undo(a.work, *a.display, app_undo_link(a));
        EXPECT_TRUE(same_bytes(heights(a), moved)) << "undoing shows no change";
        EXPECT_DOUBLE_EQ(a.work.originX, 3.0);

        // The targets show the corner now held; mode 2 moves there.
        const std::string bottom = num_format("%8.3f", a.work.bottomZ);
        p.answer(224, {H::click(1044), H::type(1048, "1"), H::type(1049, "-1")});
        a.platform.send_command(32827);
        const H::DialogRecord& second = p.last_dialog();
        EXPECT_EQ(second.shown(1048).text, "   3.000");
        EXPECT_EQ(second.shown(1050).text, "  -2.000");
        EXPECT_EQ(second.shown(1049).text, bottom);
        EXPECT_EQ(a.dialogs.edit.move_mode, 2);
        EXPECT_DOUBLE_EQ(a.work.originX, 1.0);
        EXPECT_DOUBLE_EQ(a.work.originY, -2.0);
        EXPECT_DOUBLE_EQ(a.work.bottomZ, -1.0);

        // Cancelled: the mode chosen stays (it acts at once), the work does not move.
        p.answer(224, {H::click(1043)}, false);
        a.platform.send_command(32827);
        EXPECT_EQ(a.dialogs.edit.move_mode, 1);
        EXPECT_DOUBLE_EQ(a.work.originX, 1.0);
    });
}

// Paint all and strip paint touch the paint mark only; strip pen clears one pen or all pens and
// keeps the paint and cut-direction marks; a cancelled dialog changes nothing.
TEST(PaintCommands, PaintStripAndStripPen)
{
    // Pen 3 (0x06), pen 5 (0x0A), cut-direction bits (0x10, 0x20) and the mark.
    const uint8_t bytes[5] = {0x00, 0x06, 0x0A | 0x10, 0x06 | 0x01 | 0x20, 0x0A | 0x01};
    EditProgram p([&](const std::string& f) {
        write_work(f, 5, 2, 0.5, plate_boss, [&](int32_t ix, int32_t) { return bytes[ix]; });
    });
    p.with([&](App& a) {
        const auto row = [&] { return std::vector<uint8_t>(a.work.paint, a.work.paint + 5); };
        a.platform.send_command(32789);
        EXPECT_EQ(row(), (std::vector<uint8_t>{0x01, 0x07, 0x1B, 0x27, 0x0B}));
        EXPECT_EQ(a.dialogs.edit.painted_all, 1);
        a.platform.send_command(32790);
        EXPECT_EQ(row(), (std::vector<uint8_t>{0x00, 0x06, 0x1A, 0x26, 0x0A}));
        EXPECT_EQ(a.dialogs.edit.painted_all, 0);

        p.answer(219, {}, false);
        a.platform.send_command(32820);
        EXPECT_EQ(row(), (std::vector<uint8_t>{0x00, 0x06, 0x1A, 0x26, 0x0A})) << "cancelled";
        p.answer(219, {H::click(1022)});  // pen 3
        a.platform.send_command(32820);
        EXPECT_EQ(row(), (std::vector<uint8_t>{0x00, 0x00, 0x1A, 0x20, 0x0A}));
        p.answer(219, {H::click(1024)});  // all
        a.platform.send_command(32820);
        EXPECT_EQ(row(), (std::vector<uint8_t>{0x00, 0x00, 0x10, 0x20, 0x00}));
        EXPECT_TRUE(p.platform.boxes.empty());
    });
}

// Command 32822: the volume between the work and its undo copy in dialog 220.
TEST(RemovedVolume, ShownInItsDialog)
{
    EditProgram p([](const std::string& f) { write_work(f, 11, 11, 1.0, [](int32_t, int32_t) { return 10.0f; }); });
    p.with([&](App& a) {
        // The XYZ cut takes 1 mm off the 10 by 10 top.
        p.answer(216, {H::type(1014, "9")});
        a.platform.send_command(32817);
        p.answer(220, {});
        a.platform.send_command(32822);
        EXPECT_EQ(p.last_dialog().dialog, 220);
        EXPECT_EQ(p.last_dialog().shown(1036).text, "-100.000 (立法mm)");
    });
}

// The sounds around the redraws, as a player records them, with whether the view had been drawn
// when each was asked for.
TEST(EditSounds, FollowTheCommandsTable)
{
    struct Played {
        std::string name;
        bool wait;
        bool drawn;  // the redraw had ended
    };
    struct Player : CoreLinks {
        using CoreLinks::CoreLinks;
        std::vector<Played> played;
        int stops_after_draw = 0, stops = 0;
        int snd_play(std::string_view name, bool wait) override
        {
            played.push_back({std::string(name), wait, app.state.redraw_all == 0});
            return 1;
        }
        void snd_stop_all() override
        {
            ++stops;
            stops_after_draw += app.state.redraw_all == 0;
        }
    };
    struct Case {
        const char* name;
        uint32_t id;
        std::vector<H::DialogStep> steps;
        int32_t dialog;
        bool shaped;
        std::vector<std::string> want;  // name, "w" when waited for
    };
    const Case cases[] = {
        {"paint all, shaped", 32789, {}, 0, true, {"hake.wav", "kanoku.wav"}},
        {"paint all, block", 32789, {}, 0, false, {"hake.wav w", "kanoku.wav"}},
        {"strip paint", 32790, {}, 0, true, {"hera1.wav w", "hera2.wav", "heraoku.wav"}},
        {"XYZ cut, always waited", 32817, {H::type(1014, "11")}, 216, true, {"grinder2.wav w", "grindoff.wav"}},
        {"offset up, shaped: loops", 32788, {H::click(205), H::type(206, "1")}, 201, true, {"welding.wav", "weldoku.wav"}},
        {"offset down", 32788, {H::click(205), H::type(206, "-1")}, 201, true, {"grinder2.wav", "grindoff.wav"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EditProgram p([&](const std::string& f) {
            write_work(f, 11, 9, 0.5, c.shaped ? plate_boss : [](int32_t, int32_t) { return 10.0f; });
        });
        p.with([&](App& a) {
            Player player(a);
            a.links = &player;
            a.settings.define.sound_on = 1;
            a.work.shape = c.shaped ? 2 : 1;
            if (c.dialog) p.answer(c.dialog, c.steps);
            a.platform.send_command(c.id);
            a.links = &a.core_links;
            std::vector<std::string> got;
            for (const Played& s : player.played) got.push_back(s.name + (s.wait ? " w" : ""));
            EXPECT_EQ(got, c.want);
            ASSERT_FALSE(player.played.empty());
            EXPECT_FALSE(player.played.front().drawn) << "the tool sound starts before the redraw";
            EXPECT_TRUE(player.played.back().drawn) << "the put-away sound after it";
            EXPECT_EQ(player.stops, 1);
            EXPECT_EQ(player.stops_after_draw, 1) << "the tool sound stops once the redraw has ended";
        });
    }
}

// Without a work every one of these commands, from the menu or a key, does nothing and says
// nothing: no dialog, no box.
TEST(EditCommands, NothingWithoutAWork)
{
    Program p({}, "");
    p.core.after_steps = [&](App& a) {
        ASSERT_EQ(a.work.shape, 0);
        for (uint32_t id : {32788u, 32817u, 32826u, 32827u, 32789u, 32790u, 32820u, 32822u, 32893u, 32894u, 32896u}) {
            a.platform.send_command(id, 0);
            a.platform.post_command(id);
            p.platform.run_until_idle();
        }
        EXPECT_TRUE(p.platform.dialogs.empty());
        EXPECT_TRUE(p.platform.boxes.empty()) << p.platform.boxes.front().text;
        app_request_exit(a);
    };
    p.run();
}

// The batch hands the pen of 32820 in lParam: only 1 to 8 are taken, any other is refused with
// a message, the paint stays and the step fails.
TEST(PaintCommands, StripPenTakesOnlyPensOneToEightFromTheBatch)
{
    const int64_t pens[] = {0, 9, -1, int64_t(1) << 40, 99};
    for (int64_t pen : pens) {
        SCOPED_TRACE(pen);
        Program p({"$D/work.dmf"}, "[OUTPUTdata]\nTarget_LOGdir=$D/\n");
        write_work(p.dir.file("work.dmf"), 5, 2, 0.5, plate_boss, [](int32_t ix, int32_t) { return uint8_t(ix * 2); });
        p.core.after_steps = [&](App& a) {
            ASSERT_NE(a.work.shape, 0);
            const std::vector<uint8_t> before = paint(a);
            // The command as a batch step sends it.
            a.command_line.batch_mode = 1;
            a.state.batch_failure = 0;
            a.platform.send_command(32820, pen);
            a.command_line.batch_mode = 0;
            EXPECT_EQ(paint(a), before);
            EXPECT_EQ(a.state.batch_failure, kBatchExitInput);
            // Nobody reads a box in batch mode: the log has the line.
            EXPECT_TRUE(p.platform.boxes.empty());
            EXPECT_NE(p.log().find("ははがせません"), std::string::npos) << p.log();
            a.state.batch_failure = 0;
            app_request_exit(a);
        };
        p.run();
    }
}

// Command 32894 from dialog 272: the marks of the pen chosen grow by the width typed, after an
// undo snapshot; Cancel changes nothing.
TEST(EmphasisDialog, GrowsTheMarksOfThePenChosen)
{
    // Pen 3 (0x06) along the middle row of a flat 11 by 11 work at pitch 0.5.
    EditProgram p([](const std::string& f) {
        write_work(f, 11, 11, 0.5, [](int32_t, int32_t) { return 10.0f; }, [](int32_t, int32_t iy) { return uint8_t(iy == 5 ? 0x06 : 0); });
    });
    p.with([&](App& a) {
        const auto rows_with_pen3 = [&] {
            std::vector<int32_t> rows;
            for (int32_t iy = 0; iy < 11; ++iy)
                if ((a.work.paint[size_t(iy) * 11 + 5] & PaintBits::penMask) == 0x06) rows.push_back(iy);
            return rows;
        };
        p.answer(272, {H::click(1022), H::type(1341, "1")}, false);
        a.platform.send_command(32894);
        EXPECT_EQ(rows_with_pen3(), std::vector<int32_t>{5}) << "cancelled";

        const std::vector<uint8_t> before = paint(a);
        p.answer(272, {H::click(1022), H::type(1341, "1")});
        a.platform.send_command(32894);
        EXPECT_EQ(a.dialogs.values.emphasis_pen, 3);
        EXPECT_EQ(rows_with_pen3(), (std::vector<int32_t>{3, 4, 5, 6, 7})) << "1 mm is two points on each side";
        work_swap_undo(a.work, *a.display, app_undo_link(a));
        EXPECT_EQ(paint(a), before) << "the undo copy is the work before";
    });
}

// A move or a turn drops the basic model, whose grid no longer fits: the difference painting
// then asks for one ("Please select!") and paints nothing.
TEST(MoveDialog, ADroppedBasicModelLeavesTheDifferenceNothingToCompare)
{
    EditProgram p([](const std::string& f) { write_work(f, 11, 9, 0.5, plate_boss); });
    p.with([&](App& a) {
        ASSERT_TRUE(p.platform.boxes.empty());
        a.settings.dmf.basic_model_path = p.dir.file("work.dmf");
        p.answer(224, {H::type(1045, "1")});
        a.platform.send_command(32827);
        EXPECT_TRUE(a.settings.dmf.basic_model_path.empty());
        EXPECT_TRUE(a.work.basic.empty());
        const std::vector<uint8_t> before = paint(a);
        a.command_line.batch_diff_paint = 1;  // as the batch's difference step asks
        a.platform.send_command(32893);
        a.command_line.batch_diff_paint = 0;
        ASSERT_FALSE(p.platform.boxes.empty());
        EXPECT_EQ(p.platform.boxes.back().text, "Please select!");
        EXPECT_EQ(p.platform.boxes.back().caption, "Basic Model");
        EXPECT_EQ(paint(a), before);
    });
}

// Dialog 235 for the model being loaded: no Z axis for a work file, a plug-in format or a .DME
// model (a remembered Z becomes X), the chosen axis's centre disabled, single precision stored.
TEST(LoadDialogs, SwingOffersItsAxesByTheModelsKind)
{
    struct Case {
        const char* name;
        int32_t kind;
        int32_t axis_before;
        std::vector<H::DialogStep> steps;
        bool ok;
        bool z_offered;
        int32_t opened_on;        // the radio checked as it opened
        int32_t centre_disabled;  // as it opened
        int32_t axis_after;
    };
    const Case cases[] = {
        {".DMF after a Z swing opens on X", 1, 2, {}, true, false, 1141, 1146, 0},
        {"a plug-in format has no Z either", 6, 2, {H::click(1143)}, true, false, 1141, 1146, 0},
        {".DME", 101, 1, {}, true, false, 1142, 1147, 1},
        {"an STL keeps Z", 2, 2, {}, true, true, 1143, 1149, 2},
        {"an STL, Y chosen", 3, 0, {H::click(1142)}, true, true, 1141, 1146, 1},
        {"cancelled keeps the axis", 2, 2, {H::click(1141)}, false, true, 1143, 1149, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EditProgram p([](const std::string& f) { write_work(f, 5, 5, 0.5, plate_boss); });
        p.with([&](App& a) {
            a.dialogs.edit.swing_axis = c.axis_before;
            std::vector<H::DialogStep> steps = c.steps;
            steps.push_back(H::type(1148, "33.3333333"));
            steps.push_back(H::type(1147, "0.1"));
            p.answer(235, steps, c.ok);
            EXPECT_EQ(dlg_swing(a, c.kind), c.ok ? 1 : 0);
            const H::DialogRecord& r = p.last_dialog();
            EXPECT_EQ(r.shown(1143).visible, c.z_offered);
            EXPECT_EQ(checked(r.opened), std::vector<int32_t>{c.opened_on});
            for (int32_t id : {1146, 1147, 1149}) EXPECT_EQ(r.shown(id).enabled, id != c.centre_disabled) << id;
            EXPECT_EQ(a.dialogs.edit.swing_axis, c.axis_after);
            EXPECT_EQ(a.dialogs.edit.swing_angle, c.ok ? double(33.3333333f) : 90.0);
            if (c.ok && c.axis_after != 1) {
                EXPECT_EQ(a.dialogs.edit.swing_centre[1], double(0.1f));
            }
        });
    }
}

// Dialog 159: the direction and the keep boxes on working copies; the boxes disabled for an STL.
TEST(LoadDialogs, ReverseKeepsItsChoicesOnWorkingCopies)
{
    struct Case {
        const char* name;
        int32_t kind;
        bool ok;
        bool boxes_enabled;
        int32_t direction;
        std::array<int32_t, 3> keep;
    };
    const Case cases[] = {
        {"a work file", 1, true, true, 2, {0, 1, 0}},
        {"an STL: the boxes cannot be ticked", 2, true, false, 2, {0, 0, 0}},
        {"cancelled", 1, false, true, 1, {0, 0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EditProgram p([](const std::string& f) { write_work(f, 5, 5, 0.5, plate_boss); });
        p.with([&](App& a) {
            p.answer(159, {H::click(162), H::click(1331)}, c.ok);
            EXPECT_EQ(dlg_reverse(a, c.kind), c.ok ? 1 : 0);
            const H::DialogRecord& r = p.last_dialog();
            EXPECT_EQ(checked(r.opened), std::vector<int32_t>{161});
            for (int32_t id : {1330, 1331, 1332}) EXPECT_EQ(r.shown(id).enabled, c.boxes_enabled) << id;
            EXPECT_EQ(a.dialogs.edit.reverse_direction, c.direction);
            EXPECT_EQ(a.dialogs.edit.turn_keep, c.keep);
        });
    }
}
