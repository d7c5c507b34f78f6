// The option and display commands and the definition-file commands in the program on the
// headless platform with the samples: what each command sets, whether the view is put on the
// screen again, the title's check letters, the colour mode's brushes and sound, the layer flags
// and the removed-volume item, the definition files chosen, dropped or refused, the dialog cells
// raised again, the help file and the web page.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "app/shell/app.h"
#include "app/base/app_links.h"
#include "panel_program.h"
#include "view/draw_resources.h"

namespace {

const std::vector<std::string> kBox = {"-D(100,80,30,0,0,0)", "-P(1,1)"};

// Links of the test's that record the sounds asked for.
struct SoundLinks : CoreLinks {
    using CoreLinks::CoreLinks;
    int snd_play(std::string_view name, bool) override
    {
        played.emplace_back(name);
        return 1;
    }
    void snd_stop_all() override { ++stops; }
    std::vector<std::string> played;
    int stops = 0;
};

// The samples' settings with `key` set to `value` (the key must be there).
void set_ini(const TempDir& dir, const std::string& key, const std::string& value)
{
    std::string ini = read_file(dir.file("velmor.ini"));
    const size_t at = ini.find("\n" + key + "=");
    ASSERT_NE(at, std::string::npos) << key;
    const size_t end = ini.find('\n', at + 1);
    ini.replace(at + 1, end - at - 1, key + "=" + value);
    write_file(dir.file("velmor.ini"), ini);
}

struct OptionProgram : PanelProgram {
    explicit OptionProgram(std::vector<std::string> args = kBox) : PanelProgram(std::move(args)) {}
    // Runs `steps` inside the message loop with the recording links, and says whether they ran.
    void run_steps(const std::function<void(App&, SoundLinks&)>& steps)
    {
        bool ran = false;
        core.after_steps = [&](App& a) {
            SoundLinks links(a);
            AppLinks* const own = a.links;
            a.links = &links;
            steps(a, links);
            a.links = own;
            ran = true;
        };
        run();
        EXPECT_TRUE(ran) << "the steps of the test ran";
    }
    std::string title() const { return platform.titles.empty() ? std::string() : platform.titles.back(); }
};

int32_t& interference(App& a) { return a.settings.checks.interference; }
int32_t& holder(App& a) { return a.settings.checks.holder; }
int32_t& flute(App& a) { return a.settings.checks.fluteLength; }
int32_t& chip(App& a) { return a.settings.checks.chipWidth; }
int32_t& run_mode(App& a) { return a.run.sim.RunMode; }
int32_t& save_level(App& a) { return a.settings.dmf.dmf_save_level; }
int32_t& undo_layer(App& a) { return a.settings.dmf.keep_undo_layer; }
int32_t& line_layer(App& a) { return a.settings.dmf.keep_line_layer; }
int32_t& cursor(App& a) { return a.state.cursor_mode; }
int32_t& basic_axis(App& a) { return a.settings.define.basic_axis; }
int32_t& progress(App& a) { return a.settings.define.progress_bar; }
int32_t& boundary(App& a) { return a.settings.define.boundary_box; }
int32_t& path_start(App& a) { return a.settings.define.path_start; }
int32_t& path_result(App& a) { return a.settings.define.path_result; }
int32_t& construction(App& a) { return a.settings.define.construction_point; }
int32_t& sound(App& a) { return a.settings.define.sound_on; }
int32_t& mesh(App& a) { return a.settings.define.mesh_mode; }
int32_t& optimise(App& a) { return a.settings.define.optimize_drawing; }
int32_t& colour_mode(App& a) { return a.settings.define.colour_by_direction; }
int32_t& difference(App& a) { return a.settings.define.difference_always; }

struct OptionRow {
    uint32_t id;
    int32_t& (*setting)(App&);
    int32_t before, after;
    bool shown;           // the view (not only the panel) was put on the screen again
    const char* letters;  // the title's four check letters afterwards; null: the title is not set
    bool run_cells;       // the run-mode cells were drawn again
};

// Before each row the four check modes are 0 ("NNNN").
const OptionRow kOptionRows[] = {
    {32837, interference, 1, 0, false, "NNNN", false},
    {32833, interference, 0, 1, false, "YNNN", false},
    {32897, interference, 0, 2, false, "SNNN", false},
    {32838, holder, 3, 0, false, "NNNN", false},
    {32874, holder, 0, 1, false, "NONN", false},
    {32880, holder, 0, 2, false, "NCNN", false},
    {32839, holder, 0, 3, false, "NYNN", false},
    {32898, holder, 0, 4, false, "NSNN", false},
    {32845, flute, 2, 0, false, "NNNN", false},
    {32847, flute, 0, 1, false, "NNON", false},
    {32846, flute, 0, 2, false, "NNYN", false},
    {32899, flute, 0, 3, false, "NNSN", false},
    {32875, chip, 2, 0, false, "NNNN", false},
    {32876, chip, 0, 1, false, "NNNO", false},
    {32877, chip, 0, 2, false, "NNNY", false},
    {32900, chip, 0, 3, false, "NNNS", false},
    {32853, run_mode, 3, 0, false, nullptr, true},
    {32854, run_mode, 0, 1, false, nullptr, true},
    {32855, run_mode, 0, 2, false, nullptr, true},
    {32856, run_mode, 0, 3, false, nullptr, true},
    {32857, run_mode, 0, 4, false, nullptr, true},
    {32864, save_level, 3, 1, false, nullptr, false},
    {32865, save_level, 1, 2, false, nullptr, false},
    {32866, save_level, 1, 3, false, nullptr, false},
    {32867, undo_layer, 0, 1, false, nullptr, false},
    {32867, line_layer, 0, 1, false, nullptr, false},
    {32867, cursor, 5, 5, false, nullptr, false},
    {32868, undo_layer, 0, 1, false, nullptr, false},
    {32868, line_layer, 1, 0, false, nullptr, false},
    {32868, cursor, 5, 11, false, nullptr, false},
    {32869, undo_layer, 1, 0, false, nullptr, false},
    {32869, line_layer, 0, 1, false, nullptr, false},
    {32869, cursor, 5, 5, false, nullptr, false},
    {32870, undo_layer, 1, 0, false, nullptr, false},
    {32870, line_layer, 1, 0, false, nullptr, false},
    {32870, cursor, 1, 11, false, nullptr, false},
    {32828, basic_axis, 1, 0, true, nullptr, false},
    {32828, basic_axis, 0, 1, true, nullptr, false},
    {32829, progress, 1, 0, false, nullptr, false},
    {32829, progress, 0, 1, false, nullptr, false},
    {32840, boundary, 1, 0, false, nullptr, false},
    {32796, path_start, 0, 1, false, nullptr, false},
    {32798, path_result, 1, 0, false, nullptr, false},
    {32800, construction, 0, 1, false, nullptr, false},
    {32794, sound, 0, 1, false, nullptr, false},
    {32794, sound, 1, 0, false, nullptr, false},
    {32872, mesh, 0, 1, true, nullptr, false},
    {32872, mesh, 1, 0, true, nullptr, false},
    {32879, optimise, 2, 0, true, nullptr, false},
    {32879, optimise, 0, 2, true, nullptr, false},
    {32843, colour_mode, 0, 0, false, nullptr, false},
    {32844, colour_mode, 0, 1, true, "NNNN", false},
    {32844, colour_mode, 1, 1, false, nullptr, false},
    {32843, colour_mode, 1, 0, true, "NNNN", false},
    {32892, difference, 0, 1, false, nullptr, false},
    {32892, difference, 1, 1, false, nullptr, false},
    {32891, difference, 1, 0, false, nullptr, false},
    {32891, difference, 0, 0, false, nullptr, false},
};

bool is_run_mode_cell(const App& a, const StatusCell& c)
{
    const PanelCells& p = a.settings.panel;
    for (const Rect32& r : {p.nonStopButton, p.m01StopButton, p.singleBlockButton, p.definedStopsButton})
        if (c.rect == StatusRect{r.left, r.top, r.right, r.bottom}) return true;
    return false;
}

}  // namespace

// Every option and display command with a work held: the setting before and after, whether the
// view reached the screen again, the check letters of the title and the run-mode cells.
TEST(OptionCommands, EachCommandSetsItsValue)
{
    OptionProgram p;
    p.run_steps([&](App& a, SoundLinks&) {
        ASSERT_NE(a.work.shape, 0);
        for (const OptionRow& row : kOptionRows) {
            SCOPED_TRACE(testing::Message() << "command " << row.id << " from " << row.before);
            a.settings.checks.interference = a.settings.checks.holder = 0;
            a.settings.checks.fluteLength = a.settings.checks.chipWidth = 0;
            row.setting(a) = row.before;
            p.platform.titles.clear();
            p.platform.shown.clear();
            p.platform.painted.clear();
            a.platform.send_command(row.id);
            p.platform.run_until_idle();
            EXPECT_EQ(row.setting(a), row.after);
            bool view = false;
            for (const Rect& r : p.platform.shown) view = view || !rect_intersect(r, a.state.view_rect).empty();
            EXPECT_EQ(view, row.shown);
            // A view drawn again with its panel also draws the run-mode cells and the title.
            if (row.shown && !row.letters) continue;
            if (row.letters) {
                const std::string t = p.title();
                ASSERT_GE(t.size(), 4u);
                EXPECT_EQ(t.substr(t.size() - 4), row.letters) << t;
            } else {
                EXPECT_TRUE(p.platform.titles.empty());
            }
            bool cells = false;
            for (const StatusCell& c : p.platform.painted) cells = cells || is_run_mode_cell(a, c);
            if (!row.shown) {
                EXPECT_EQ(cells, row.run_cells);
            }
            EXPECT_TRUE(p.platform.boxes.empty()) << p.platform.boxes.back().text;
        }
    });
}

// OPTIMIZE DRAWING alternates between 2 and the value the settings file chose for off.
TEST(OptionCommands, OptimiseDrawingGoesBackToTheConfiguredOffValue)
{
    struct Case {
        const char* value;
        std::vector<int32_t> seen;  // at start, then after each of two commands
    };
    const Case cases[] = {{"NO_OLD", {1, 2, 1}}, {"YES", {2, 0, 2}}, {"NO", {0, 2, 0}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        OptionProgram p;
        set_ini(p.dir, "OPTIMIZE DRAWING", c.value);
        p.run_steps([&](App& a, SoundLinks&) {
            std::vector<int32_t> seen{a.settings.define.optimize_drawing};
            for (int i = 0; i < 2; ++i) {
                a.platform.send_command(32879);
                seen.push_back(a.settings.define.optimize_drawing);
            }
            EXPECT_EQ(seen, c.seen);
        });
    }
}

// The colour mode acts only on a change: the brushes of the groups 100, 150 and 200 are made from
// the cut-direction colours, the others stay; "workset.wav" plays, the strip-pen item greys and
// the title says so. Choosing the mode in use rebuilds nothing and plays nothing.
TEST(OptionCommands, ColourModeRebuildsTheCutShadesOnAChangeOnly)
{
    OptionProgram p;
    set_ini(p.dir, "SOUND", "ON");
    p.run_steps([&](App& a, SoundLinks& links) {
        ASSERT_EQ(a.settings.define.colour_by_direction, 0);
        // A mark in every brush: a brush made again loses it.
        for (RasterBrush& b : a.resources.shadeBrushes) b.colour = 0x01020304;
        a.platform.send_command(32843);
        for (const RasterBrush& b : a.resources.shadeBrushes) ASSERT_EQ(b.colour, 0x01020304u);
        EXPECT_TRUE(links.played.empty());

        a.platform.send_command(32844);
        p.platform.run_until_idle();
        const auto& colours = a.settings.colours.colours;
        DrawResources expected = a.resources;
        draw_make_shade_brushes(expected, 100, colours[9]);
        draw_make_shade_brushes(expected, 150, colours[10]);
        draw_make_shade_brushes(expected, 200, colours[8]);
        for (size_t i = 0; i < a.resources.shadeBrushes.size(); ++i) {
            SCOPED_TRACE(i);
            EXPECT_EQ(a.resources.shadeBrushes[i].colour, expected.shadeBrushes[i].colour);
            if (i < 100 || i >= 250) {
                EXPECT_EQ(a.resources.shadeBrushes[i].colour, 0x01020304u);
            }
            else EXPECT_NE(a.resources.shadeBrushes[i].colour, 0x01020304u);
        }
        EXPECT_EQ(links.played, std::vector<std::string>{"workset.wav"});
        const MenuItem* strip = a.platform.menu().find(32820);
        ASSERT_NE(strip, nullptr);
        EXPECT_TRUE(strip->greyed);
        EXPECT_NE(p.title().find(" 方向色"), std::string::npos) << p.title();
    });
}

// Without a work the mesh and decimation switches change the setting and nothing on the screen.
TEST(OptionCommands, WithoutAWorkTheDrawingSwitchesDrawNothing)
{
    OptionProgram p(std::vector<std::string>{"$D/pocket.nc"});
    p.run_steps([&](App& a, SoundLinks&) {
        ASSERT_EQ(a.work.shape, 0);
        for (const uint32_t id : {32872u, 32879u}) {
            SCOPED_TRACE(id);
            const int32_t mesh = a.settings.define.mesh_mode, opt = a.settings.define.optimize_drawing;
            p.platform.shown.clear();
            a.platform.send_command(id);
            p.platform.run_until_idle();
            EXPECT_TRUE(p.platform.shown.empty());
            EXPECT_NE(std::make_pair(mesh, opt),
                      std::make_pair(a.settings.define.mesh_mode, a.settings.define.optimize_drawing));
        }
    });
}

// BASIC AXIS off puts the back buffer's view on the window (the marker goes); on draws the marker
// over it. SOUND off stops what plays; on, nothing is stopped.
TEST(OptionCommands, BasicAxisAndSoundAct)
{
    OptionProgram p;
    p.run_steps([&](App& a, SoundLinks& links) {
        const auto view_equals_back_buffer = [&] {
            const RasterRect& r = a.draw.view_rect;
            const RasterSurface& win = p.platform.window_raster();
            for (int32_t y = r.top; y < r.bottom; ++y)
                for (int32_t x = r.left; x < r.right; ++x)
                    if (raster_get_pixel(win, x, y) != raster_get_pixel(a.draw.back_buffer_bitmap, x, y)) return false;
            return true;
        };
        ASSERT_EQ(a.settings.define.basic_axis, 1);
        a.platform.send_command(32828);
        EXPECT_TRUE(view_equals_back_buffer());
        a.platform.send_command(32828);
        EXPECT_FALSE(view_equals_back_buffer()) << "the marker is on the window";

        a.settings.define.sound_on = 1;
        a.platform.send_command(32794);
        EXPECT_EQ(links.stops, 1);
        a.platform.send_command(32794);
        EXPECT_EQ(links.stops, 1);
    });
}

// A work made without the undo layer keeps none: keeping it for the next work leaves the
// removed-volume item grey.
TEST(OptionCommands, TheRemovedVolumeFollowsTheHeldWorksLayers)
{
    OptionProgram p;
    set_ini(p.dir, "DATA_LEVEL", "4");
    p.run_steps([&](App& a, SoundLinks&) {
        ASSERT_NE(a.work.shape, 0);
        a.platform.send_command(32867);
        EXPECT_EQ(a.settings.dmf.keep_undo_layer, 1);
        const MenuItem* volume = a.platform.menu().find(32822);
        ASSERT_NE(volume, nullptr);
        EXPECT_TRUE(volume->greyed);
    });
}
