// The tool picture and the tool window in the program's own windows on the real toolkit
// (offscreen): a real cut paused part-way shows the tool in its pens around the projected tool tip
// while the rest of the view is the back buffer; the tool window opens at the main window's lower
// right, and a press on its picture changes it. Its picture goes to the build folder.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QMouseEvent>
#include <QWidget>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "app/shell/app.h"
#include "app/shell/core_subsystems.h"
#include "core/lang.h"
#include "platform/qt/qt_platform.h"
#include "test_util.h"

namespace {

int g_argc = 1;
char g_name[] = "app_qt_tests";
char* g_argv[] = {g_name, nullptr};

const std::string kSamples = std::string(VELMOR_TEST_DATA) + "/../../samples/";

uint32_t rgb(RasterPixel p) { return p & 0xFFFFFFu; }

bool inside(const RasterRect& r, int32_t x, int32_t y) { return x >= r.left && x < r.right && y >= r.top && y < r.bottom; }

struct Observed {
    bool paused = false;
    int32_t tool_window = 0;
    Rect main_frame, tool_frame;
    int32_t menu_frame_width = 0, correction_a = 0, correction_b = 0, border = 0;
    int64_t pen_pixels_near_tip = 0;
    int64_t differing_outside = 0, differing_elsewhere = 0;
    bool picture_changed = false;
    int32_t picture_mode = -1;
    int saved = 0;
};

struct Core : CoreSubsystems {
    QtPlatform* platform = nullptr;
    Observed* seen = nullptr;
    void cfg_run_command_line_steps(App& app) override;
};

void Core::cfg_run_command_line_steps(App& app)
{
    CoreSubsystems::cfg_run_command_line_steps(app);
    Observed& o = *seen;
    // The main window moved: the tool window goes to its lower right.
    QCoreApplication::processEvents();
    platform->view_widget()->window()->move(40, 30);
    QCoreApplication::processEvents();
    o.tool_window = app.companions.tool.window;
    o.main_frame = app.platform.window_frame();
    o.tool_frame = app.platform.companion_frame(o.tool_window);
    o.menu_frame_width = app.companions.menu.frame_width;
    o.correction_a = app.state.frame_correction_a;
    o.correction_b = app.state.frame_correction_b;
    o.border = app.state.frame_border;
    app.platform.send_command(32774);  // the run, which pauses at its M00
    o.paused = app.state.gate.phase == RunPhase::Paused;

    // The tool's pens near the projected tip, on the window as shown.
    const ToolOutline& t = app.tool_view.outline;
    MemorySurface shot;
    if (platform->grab_window(shot) == 1 && t.pointCount > 0) {
        const Rect client = platform->client_rect();
        const int32_t dy = shot.height - client.bottom;  // the menu bar above the client area
        const int32_t tx = t.screen[0], ty = t.screen[size_t(t.pointCount)];
        const std::vector<uint32_t> pens = {rgb(app.resources.toolTopPen.colour), rgb(app.resources.toolSidePen.colour)};
        for (int32_t y = ty - 60; y <= ty + 60; ++y)
            for (int32_t x = tx - 60; x <= tx + 60; ++x) {
                if (x < 0 || y + dy < 0 || x >= shot.width || y + dy >= shot.height) continue;
                const uint32_t px = rgb(shot.pixels[size_t(y + dy) * size_t(shot.width) + size_t(x)]);
                o.pen_pixels_near_tip += std::find(pens.begin(), pens.end(), px) != pens.end();
            }
    }
    // Outside the tool's box the view is the back buffer, but for the triad and the marker.
    const RasterSurface& window = app.platform.window_raster();
    const RasterSurface& back = app.draw.back_buffer_bitmap;
    const RasterRect& v = app.draw.view_rect;
    const ToolPictureBox& b = t.box;
    const RasterRect tool{b.left, b.top, b.right + 1, b.bottom + 1};
    const AxisTriad& triad = app.tool_view.axes.triad;
    const RasterRect axes{triad.origin.x - 45, triad.origin.y - 45, triad.origin.x + 46, triad.origin.y + 46};
    const AxisMarkerPoints& m = app.tool_view.axes.marker;
    const auto [xl, xh] = std::minmax_element(m.x.begin(), m.x.end());
    const auto [yl, yh] = std::minmax_element(m.y.begin(), m.y.end());
    const RasterRect marker{*xl - 12, *yl - 12, *xh + 13, *yh + 13};
    for (int32_t y = v.top; y < v.bottom; ++y)
        for (int32_t x = v.left; x < v.right; ++x) {
            if (inside(tool, x, y) || window.row(y)[x] == back.row(y)[x]) continue;
            ++o.differing_outside;
            if (!inside(axes, x, y) && !inside(marker, x, y)) ++o.differing_elsewhere;
        }

    // A press on the tool window's picture.
    if (QWidget* w = platform->companion_widget(o.tool_window)) {
        QCoreApplication::processEvents();
        const RasterRect& p = app.companions.tool.layout.picture;
        const RasterSurface* s = app.platform.companion_surface(o.tool_window);
        std::vector<RasterPixel> before;
        for (int32_t y = p.top; y < p.bottom; ++y) before.insert(before.end(), s->row(y) + p.left, s->row(y) + p.right);
        const QPointF at((p.left + p.right) / 2, (p.top + p.bottom) / 2);
        QMouseEvent down(QEvent::MouseButtonPress, at, w->mapToGlobal(at), Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(w, &down);
        QMouseEvent up(QEvent::MouseButtonRelease, at, w->mapToGlobal(at), Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
        QCoreApplication::sendEvent(w, &up);
        QCoreApplication::processEvents();
        std::vector<RasterPixel> after;
        for (int32_t y = p.top; y < p.bottom; ++y) after.insert(after.end(), s->row(y) + p.left, s->row(y) + p.right);
        o.picture_changed = before != after;
        o.picture_mode = app.companions.tool.picture_mode;
        o.saved = platform->save_companion_png(o.tool_window, std::string(VELMOR_BUILD_DIR) + "/tool_window.png");
    }
    if (app.state.gate.phase == RunPhase::Paused) app_stop_paused_run(app);
    app_request_exit(app);
}

}  // namespace

TEST(ToolViewOnScreen, ToolDuringACutAndTheToolWindow)
{
    ui_set_english(true);
    TempDir dir;
    for (const auto& e : std::filesystem::directory_iterator(kSamples))
        if (e.is_regular_file()) std::filesystem::copy_file(e.path(), dir.file(e.path().filename().string()));
    // The samples' ball finish with an M00 part-way through its cut, the tool window shown.
    std::string text = read_file(dir.file("ball_finish.nc"));
    size_t at = 0;
    for (int line = 0; line < 19; ++line) at = text.find('\n', at) + 1;
    text.insert(at, "M00\n");
    write_file(dir.file("ball_m00.nc"), text);
    std::string ini = read_file(dir.file("velmor.ini"));
    ini.replace(ini.find("VIEW_T=0"), 8, "VIEW_T=1");
    write_file(dir.file("velmor.ini"), ini);

    QtPlatform platform(g_argc, g_argv);
    Core core;
    Observed seen;
    core.platform = &platform;
    core.seen = &seen;
    AppStart start;
    start.args = {"-D(100,80,30,0,0,0)", "-P(1,1)", dir.file("ball_m00.nc")};
    start.current_dir = dir.dir();
    start.program_dir = dir.dir();
    auto app = std::make_unique<App>(platform, core, start);
    app_winmain(*app);
    ui_set_english(false);

    EXPECT_TRUE(seen.paused) << "the run stopped at its M00";
    EXPECT_GT(seen.pen_pixels_near_tip, 30) << "the tool in its pens around the tip";
    EXPECT_EQ(seen.differing_elsewhere, 0) << "outside the tool, the triad and the marker the view is the back buffer";
    ASSERT_NE(seen.tool_window, 0);
    EXPECT_EQ(seen.tool_frame.left, seen.main_frame.right - seen.menu_frame_width - seen.tool_frame.width() +
                                        seen.correction_b - seen.border);
    EXPECT_EQ(seen.tool_frame.top, seen.main_frame.bottom - seen.tool_frame.height() + seen.correction_a - seen.border);
    EXPECT_EQ(seen.picture_mode, 1) << "the press cycled the picture mode";
    EXPECT_TRUE(seen.picture_changed) << "and the picture with it";
    EXPECT_EQ(seen.saved, 1);
}

namespace {

// The rows of `r` on `s` that hold a pixel `like` says is of the text's colour.
template <class Like>
std::vector<int32_t> rows_with(const RasterSurface& s, const RasterRect& r, Like like)
{
    std::vector<int32_t> rows;
    for (int32_t y = std::max(r.top, 0); y < std::min(r.bottom, s.height); ++y)
        for (int32_t x = std::max(r.left, 0); x < std::min(r.right, s.width); ++x) {
            const uint32_t p = rgb(s.row(y)[x]);
            if (like((p >> 16) & 255, (p >> 8) & 255, p & 255)) {
                rows.push_back(y);
                break;
            }
        }
    return rows;
}

struct TextRows {
    std::vector<std::vector<int32_t>> diameter, length;  // per area: the picture, then the cells
};

struct TextCore : CoreSubsystems {
    TextRows* seen = nullptr;
    void cfg_run_command_line_steps(App& app) override
    {
        CoreSubsystems::cfg_run_command_line_steps(app);
        QCoreApplication::processEvents();
        const int32_t id = app.companions.tool.window;
        if (const RasterSurface* s = id ? app.platform.companion_surface(id) : nullptr) {
            const ToolWindowLayout& l = app.companions.tool.layout;
            std::vector<RasterRect> areas = {l.picture};
            areas.insert(areas.end(), l.cells.begin(), l.cells.end());
            for (const RasterRect& r : areas) {
                // The diameter is drawn in yellow, the length in magenta, anti-aliased.
                seen->diameter.push_back(rows_with(*s, r, [](int R, int G, int B) { return R > 128 && G > 128 && B < 100; }));
                seen->length.push_back(rows_with(*s, r, [](int R, int G, int B) { return R > 128 && B > 128 && G < 100; }));
            }
        }
        app_request_exit(app);
    }
};

}  // namespace

// In the tool window the diameter and the length of each tool read apart, in the window's own
// font of every height: no row holds both, the diameter above the length.
TEST(ToolViewOnScreen, TheDiameterAndTheLengthOfACellDoNotOverlap)
{
    for (const int font : {13, 18, 24}) {
        SCOPED_TRACE("font " + std::to_string(font));
        TempDir dir;
        for (const auto& e : std::filesystem::directory_iterator(kSamples))
            if (e.is_regular_file()) std::filesystem::copy_file(e.path(), dir.file(e.path().filename().string()));
        std::string ini = read_file(dir.file("velmor.ini"));
        ini.replace(ini.find("VIEW_T=0"), 8, "VIEW_T=1");
        // Every pen green, so that only the two texts are yellow or magenta.
        for (int pen = 1; pen <= 7; ++pen) {
            const std::string key = "PEN" + std::to_string(pen) + " COLOR=";
            const size_t at = ini.find(key);
            ASSERT_NE(at, std::string::npos) << key;
            ini.replace(at, ini.find('\n', at) - at, key + "(0,255,0)");
        }
        write_file(dir.file("velmor.ini"), ini);

        QtPlatform platform(g_argc, g_argv);
        TextCore core;
        TextRows seen;
        core.seen = &seen;
        AppStart start;
        start.args = {"-D(100,80,30,0,0,0)", "-F" + std::to_string(font)};
        start.current_dir = dir.dir();
        start.program_dir = dir.dir();
        auto app = std::make_unique<App>(platform, core, start);
        app_winmain(*app);

        ASSERT_EQ(seen.diameter.size(), 12u) << "the tool window was shown";
        int areas_with_both = 0;
        for (size_t k = 0; k < seen.diameter.size(); ++k) {
            const std::vector<int32_t>& d = seen.diameter[k];
            const std::vector<int32_t>& len = seen.length[k];
            if (d.empty() || len.empty()) continue;
            ++areas_with_both;
            EXPECT_LT(d.back(), len.front()) << "area " << k << ": the diameter ends above the length";
            // Neither is cut off by the other's place: each is as tall as the font's digits.
            EXPECT_GE(int(d.size()), font * 6 / 10) << "area " << k;
            EXPECT_GE(int(len.size()), font * 6 / 10) << "area " << k;
        }
        EXPECT_GE(areas_with_both, 5) << "the sample's tools show both numbers";
    }
}
