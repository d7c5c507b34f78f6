// The strokes in the program's window on the real toolkit (offscreen), driven by synthetic mouse
// events: the brush (command 255) drags marks across the view, which the window shows in the
// paint colour, and the release lifts the trace's pen; the welder (command 251) raises the work
// above its top and the panel's Max-Z cell shows the new top.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCursor>
#include <QMouseEvent>
#include <QWidget>

#include <chrono>
#include <string>
#include <vector>

#include "core/lang.h"
#include "platform/qt/qt_platform.h"
#include "tests/app/qt_program.h"

namespace {

using Clock = std::chrono::steady_clock;

void mouse(QtPlatform& p, QEvent::Type type, int x, int y, Qt::MouseButton button, Qt::MouseButtons buttons)
{
    QWidget* view = p.view_widget();
    const QPointF at(x, y);
    // The pointer goes where a real mouse's event would find it.
    QCursor::setPos(view->mapToGlobal(QPoint(x, y)));
    QMouseEvent e(type, at, view->mapToGlobal(at), button, buttons, Qt::NoModifier);
    QCoreApplication::sendEvent(view, &e);
}

void drag(QtPlatform& p, const std::vector<QPoint>& points)
{
    mouse(p, QEvent::MouseButtonPress, points[0].x(), points[0].y(), Qt::LeftButton, Qt::LeftButton);
    for (size_t i = 1; i < points.size(); ++i)
        mouse(p, QEvent::MouseMove, points[i].x(), points[i].y(), Qt::NoButton, Qt::LeftButton);
    const QPoint& last = points.back();
    mouse(p, QEvent::MouseButtonRelease, last.x(), last.y(), Qt::LeftButton, Qt::NoButton);
}

Rect32 view_of(const App& a)
{
    const Rect& v = a.state.view_rect;
    return Rect32{v.left, v.top, v.right, v.bottom};
}

// The pixels that differ between two pictures of the view, and their bounding box.
struct Changed {
    int64_t count = 0;
    Rect32 box{1 << 20, 1 << 20, -1, -1};
};

Changed changed_pixels(const Rect32& v, const std::vector<uint32_t>& a, const std::vector<uint32_t>& b)
{
    Changed out;
    const int32_t w = v.right - v.left;
    for (size_t i = 0; i < a.size() && i < b.size(); ++i) {
        if (a[i] == b[i]) continue;
        const int32_t x = v.left + int32_t(i) % w, y = v.top + int32_t(i) / w;
        ++out.count;
        out.box = Rect32{std::min(out.box.left, x), std::min(out.box.top, y), std::max(out.box.right, x + 1),
                         std::max(out.box.bottom, y + 1)};
    }
    return out;
}

}  // namespace

TEST(StrokesOnScreen, BrushMarksAndAWeldAboveTheTop)
{
    TempDir dir;
    copy_samples_for_window(dir, 800);
    QtPlatform platform(g_argc, g_argv);
    Core core;
    auto app = std::make_unique<App>(platform, core, start_in(dir, {"-D(100,80,30,0,0,0)", dir.file("pocket.nc")}, 0));

    int stage = 0;
    const auto began = Clock::now();
    std::vector<uint32_t> before, after, fresh;
    Changed changed;
    int32_t marked = 0, trace_count = 0, last_pen = -1;
    double top_before = 0, top_after = 0;
    float height_before = 0, height_after = 0;
    std::vector<uint32_t> maxz_before, maxz_after;
    const std::vector<QPoint> line = {{360, 300}, {420, 300}, {480, 330}};
    core.script = [&](App& a) -> bool {
        if (std::chrono::duration<double>(Clock::now() - began).count() > 120) {
            ADD_FAILURE() << "the script stopped at stage " << stage;
            return true;
        }
        switch (stage) {
        case 0: {  // the brush across the view
            if (platform.timer_armed(kTimerResizeSettle) || a.state.view_rect.empty()) return false;
            before = pixels_of(platform, view_of(a));
            a.platform.send_command(255);
            drag(platform, line);
            for (uint32_t i = 0; i < a.work.cellCount; ++i) marked += (a.work.paint[i] & PaintBits::mark) != 0;
            trace_count = a.state.trace_count;
            if (trace_count > 0) last_pen = a.state.trace_pen_flags[size_t(trace_count - 1)];
            ++stage;
            return false;
        }
        case 1: {  // the window shows it; then a weld above the top
            after = pixels_of(platform, view_of(a));
            changed = changed_pixels(view_of(a), before, after);
            a.display->draw_project_grid();
            a.state.redraw_all = 1;
            platform.window_invalidate(&a.state.view_rect);
            platform.window_update();
            fresh = pixels_of(platform, view_of(a));
            a.platform.send_command(251);
            const Rect32 cell{a.settings.panel.workValue[3].left, a.settings.panel.workValue[3].top,
                              a.settings.panel.workValue[3].right, a.settings.panel.workValue[3].bottom};
            maxz_before = pixels_of(platform, cell);
            top_before = a.work.topZ;
            const Rect& v = a.state.view_rect;
            int32_t column = -1, row = 0;
            draw_screen_to_cell(a.screen, a.work, RasterRect{v.left, v.top, v.right, v.bottom}, 420, 200, column, row);
            const size_t at = column >= 0 ? size_t(row) * size_t(a.work.nx) + size_t(column) : 0;
            height_before = a.work.heights[at];
            drag(platform, {{420, 200}});
            height_after = a.work.heights[at];
            top_after = a.work.topZ;
            ++stage;
            return false;
        }
        case 2: {
            const Rect32 cell{a.settings.panel.workValue[3].left, a.settings.panel.workValue[3].top,
                              a.settings.panel.workValue[3].right, a.settings.panel.workValue[3].bottom};
            maxz_after = pixels_of(platform, cell);
            return true;
        }
        }
        return true;
    };
    app_winmain(*app);
    ui_set_english(false);

    EXPECT_GT(marked, 0) << "the paint layer holds marks along the drag";
    EXPECT_EQ(trace_count, 3);
    EXPECT_EQ(last_pen, 0) << "the release lifts the pen";
    // The stroke's own redraws showed the marks as a full redraw of the marked work draws them,
    // along the whole drag.
    EXPECT_GT(changed.count, 50) << "the window shows the paint colour along the drag";
    EXPECT_TRUE(after == fresh) << "the view after the stroke is the full redraw of the marked work";
    EXPECT_LE(changed.box.left, line[0].x() + 2);
    EXPECT_GE(changed.box.right, line[2].x() - 2);
    EXPECT_LE(changed.box.top, 300);
    EXPECT_GE(changed.box.bottom, 330);
    EXPECT_FLOAT_EQ(height_after, height_before + 0.5f) << "the weld raised the cell under the cursor";
    EXPECT_DOUBLE_EQ(top_after, top_before + 0.5);
    EXPECT_FALSE(maxz_after.empty());
    EXPECT_NE(maxz_after, maxz_before) << "the Max-Z cell shows the new top";
}
