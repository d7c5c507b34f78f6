// The mouse in the program's window on the headless platform: turning, panning and zooming by
// the move switch and Ctrl, the animation after a quick release, the box zoom, the wheel and its
// notches, the bounding box of drags and wheel steps, the light drag, the right-button
// palette and the origin window at the origin mark.
#include <gtest/gtest.h>

#include <array>

#include <cmath>

#include "app/input/app_mouse.h"
#include "platform/numtext.h"
#include "view_input.h"

namespace {

const std::vector<std::string> kBox = {"-D(100,80,30,0,0,0)", "-P(1,1)"};

// What changed between two looks at the view.
struct ViewLook {
    float azimuth, tilt;
    std::array<double, 3> centre;
    double scale;
    explicit ViewLook(const App& a)
        : azimuth(a.view.azimuthSetting), tilt(a.view.tiltSetting), centre(a.view.centre), scale(a.view.scale)
    {
    }
    const char* change_to(const ViewLook& after) const
    {
        if (after.azimuth != azimuth || after.tilt != tilt) return "turn";
        if (after.scale != scale) return "zoom";
        if (after.centre != centre) return "pan";
        return "none";
    }
};

// The screen positions of the grid points.
std::vector<int16_t> screen_of(const App& a)
{
    const WorkLayer<int16_t>& s = a.work.screenXY;
    return std::vector<int16_t>(s.data(), s.data() + s.count());
}

}  // namespace

// MOVE SWITCH "RBUTTONCLICK": each right click during a turning drag switches between turning
// and panning; "RBUTTONDOWN": panning while the right button is held. Ctrl held zooms.
TEST(MouseInView, MoveSwitchMatrix)
{
    enum Act { LDown, Move, RDown, RUp, CtrlDown, CtrlUp, LUp };
    struct Step {
        Act act;
        int32_t mode;        // the cursor mode after it
        const char* change;  // of a move
    };
    struct Case {
        const char* name;
        const char* setting;
        std::vector<Step> steps;
    };
    const Case cases[] = {
        {"RBUTTONCLICK",
         "MOVE SWITCH=RBUTTONCLICK",
         {{LDown, 11, ""}, {Move, 11, "turn"}, {RDown, 13, ""}, {RUp, 13, ""}, {Move, 13, "pan"}, {RDown, 11, ""},
          {RUp, 11, ""}, {Move, 11, "turn"}, {CtrlDown, 12, ""}, {Move, 12, "zoom"}, {CtrlUp, 11, ""},
          {Move, 11, "turn"}, {LUp, 11, ""}}},
        {"RBUTTONDOWN",
         "MOVE SWITCH=RBUTTONDOWN",
         {{LDown, 11, ""}, {Move, 11, "turn"}, {RDown, 13, ""}, {Move, 13, "pan"}, {RUp, 11, ""}, {Move, 11, "turn"},
          {CtrlDown, 12, ""}, {Move, 12, "zoom"}, {CtrlUp, 11, ""}, {Move, 11, "turn"}, {LUp, 11, ""}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PanelProgram p(kBox, true);
        ini_line(p.dir, "MOVE SWITCH=RBUTTONCLICK", c.setting);
        p.core.after_steps = [&](App& a) {
            ViewInput in{p.platform};
            int32_t x = 300;
            const int32_t y = 300;
            for (size_t i = 0; i < c.steps.size(); ++i) {
                const Step& s = c.steps[i];
                SCOPED_TRACE(i);
                const ViewLook before(a);
                switch (s.act) {
                case LDown: in.left_down(x, y); break;
                case Move: in.move(x += 30, y); break;
                case RDown: in.right_down(x, y); break;
                case RUp: in.right_up(x, y); break;
                case CtrlDown: in.ctrl_down(); break;
                case CtrlUp: in.ctrl_up(); break;
                case LUp: in.left_up(x, y); break;
                }
                EXPECT_EQ(a.state.cursor_mode, s.mode);
                if (s.act == Move) {
                    EXPECT_STREQ(before.change_to(ViewLook(a)), s.change);
                }
            }
            EXPECT_TRUE(p.platform.popups.empty()) << "a right click during a drag opens no palette";
        };
        p.run();
    }
}

// A release less than 75 ms after the last turning step continues the turn on timer 2 (or the
// light's on timer 3); later, or after a zoom or pan step, nothing moves; a left click stops it.
TEST(MouseInView, AnimationAfterAQuickRelease)
{
    enum Last { TurnStep, ZoomStep, PanStep, LightStep };
    struct Case {
        const char* name;
        Last last;
        uint64_t wait;
        uint32_t timer;  // 0: no animation
    };
    const Case cases[] = {
        {"turn, 74 ms", TurnStep, 74, kTimerViewTurn},  {"turn, 75 ms", TurnStep, 75, 0},
        {"turn, 200 ms", TurnStep, 200, 0},             {"zoom, at once", ZoomStep, 0, 0},
        {"pan, at once", PanStep, 0, 0},                {"light, 10 ms", LightStep, 10, kTimerLightTurn},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PanelProgram p(kBox, true);
        p.core.after_steps = [&](App& a) {
            ViewInput in{p.platform};
            p.platform.advance(1000);
            if (c.last == LightStep) a.platform.send_command(261);
            in.left_down(300, 300);
            in.move(330, 300);  // a turning step of trunc(30 x 72 / 470 + 0.5) = 5
            if (c.last == ZoomStep) {
                in.ctrl_down();
                in.move(360, 300);
            } else if (c.last == PanStep) {
                in.right_down(330, 300);
                in.move(360, 310);
            }
            p.platform.advance(c.wait);
            in.left_up(360, 300);
            for (uint32_t t : {kTimerViewTurn, kTimerLightTurn})
                EXPECT_EQ(p.platform.timer_armed(t), t == c.timer) << "timer " << t;
            EXPECT_EQ(a.timers.view_animating, c.timer != 0 ? 1 : 0);
            if (c.timer == kTimerViewTurn) {
                const float before = a.view.azimuthSetting;
                p.platform.advance(30);
                EXPECT_EQ(a.view.azimuthSetting, std::fmod(before + 3 * 5 * 2.5f, 360.0f))
                    << "three ticks of the drag's 5 steps";
                in.left_down(500, 300);
                in.left_up(500, 300);
                EXPECT_FALSE(p.platform.timer_armed(kTimerViewTurn)) << "a left click in the view stops it";
                EXPECT_EQ(a.timers.view_animating, 0);
                const float stopped = a.view.azimuthSetting;
                p.platform.advance(100);
                EXPECT_EQ(a.view.azimuthSetting, stopped);
            }
            if (c.timer == kTimerLightTurn) {
                const double before = a.view.lightAzimuth;
                p.platform.advance(10);
                EXPECT_NE(a.view.lightAzimuth, before);
            }
            if (c.last == ZoomStep) in.ctrl_up();
        };
        p.run();
    }
}

// Z arms the box; a band under 5 pixels either way leaves it armed (the next move draws on from
// the same start), Esc disarms it, and a band of 40 x 60 zooms by the integer rule.
TEST(MouseInView, BoxZoom)
{
    PanelProgram p(kBox, true);
    p.core.after_steps = [&](App& a) {
        ViewInput in{p.platform};
        const double scale = a.view.scale;
        // The two companion windows hide while the box is armed and come back after it.
        if (!a.state.command_menu_shown) a.platform.send_command(213);
        if (!a.state.tool_window_shown) a.platform.send_command(32816);
        ASSERT_TRUE(a.state.command_menu_shown && a.state.tool_window_shown);
        const std::array<int32_t, 2> windows = {a.companions.menu.window, a.companions.tool.window};
        auto visible = [&] {
            std::array<bool, 2> v{};
            for (size_t i = 0; i < 2; ++i) v[i] = p.platform.companion(windows[i])->visible;
            return v;
        };
        ASSERT_EQ(visible(), (std::array<bool, 2>{true, true}));
        in.letter('Z');
        ASSERT_EQ(a.mouse.box_armed, 1);
        EXPECT_EQ(visible(), (std::array<bool, 2>{false, false}));
        in.left_down(300, 200);
        in.move(304, 260);
        in.left_up(304, 260);
        EXPECT_EQ(a.mouse.box_armed, 1) << "4 pixels wide: still armed";
        EXPECT_EQ(a.mouse.box_down, 1);
        EXPECT_EQ(a.view.scale, scale);
        in.letter('D');
        EXPECT_EQ(a.view.tiltSetting, 45.0f) << "the armed box takes no key";
        in.key(vk::escape);
        EXPECT_EQ(a.mouse.box_armed, 0) << "Esc disarms it";
        EXPECT_EQ(a.view.scale, scale);
        EXPECT_EQ(visible(), (std::array<bool, 2>{true, true}));

        in.letter('Z');
        in.left_down(300, 200);
        in.move(320, 230);
        EXPECT_EQ(a.mouse.box_end, (Point{320, 230}));
        in.move(340, 260);
        EXPECT_EQ(visible(), (std::array<bool, 2>{false, false}));
        in.left_up(340, 260);
        EXPECT_EQ(a.mouse.box_armed, 0);
        EXPECT_EQ(visible(), (std::array<bool, 2>{true, true})) << "shown again after the zoom";
        // The view is 660 x 585: 660 / 40 = 16 is not below 585 / 60 = 9, so the height rules.
        EXPECT_NEAR(a.view.scale, scale * 585.0 / 60.0, 1e-9);

        // A band dragged out of the view stays inside it.
        in.letter('Z');
        in.left_down(700, 500);
        in.move(900, 700);
        EXPECT_EQ(a.mouse.box_end, (Point{799, 599}));
        in.key(vk::escape);
    };
    p.run();
}

TEST(MouseInView, WheelNotches)
{
    struct Case {
        int32_t distance;
        bool reverse;
        int n;
    };
    const Case cases[] = {{120, false, 1}, {240, false, 2}, {-1, false, -1}, {1, false, 1},   {-120, false, -1},
                          {0, false, -1},  {250, false, 2}, {360, true, -3}, {-240, true, 2}, {120, true, -1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.distance << (c.reverse ? " reversed" : ""));
        EXPECT_EQ(app_wheel_notches(c.distance, c.reverse), c.n);
    }
    for (const bool reverse : {false, true}) {
        SCOPED_TRACE(reverse ? "WHEEL ZOOM=REVERSE" : "WHEEL ZOOM=NO");
        PanelProgram p(kBox, true);
        if (reverse) ini_line(p.dir, "WHEEL ZOOM=NO", "WHEEL ZOOM=REVERSE");
        p.core.after_steps = [&](App& a) {
            ViewInput in{p.platform};
            for (const Case& c : cases) {
                if (c.reverse) continue;
                const double before = a.view.scale;
                in.wheel(c.distance);
                EXPECT_NEAR(a.view.scale / before, std::pow(1.1, reverse ? -c.n : c.n), 1e-12) << c.distance;
            }
        };
        p.run();
    }
}

// A touchpad's parts of a notch are added up into whole notches before they reach the program.
TEST(MouseInView, TouchpadPartsMakeWholeNotches)
{
    struct Case {
        const char* name;
        std::vector<int32_t> deltas, sent;
    };
    const Case cases[] = {
        {"four of 30", {30, 30, 30, 30}, {0, 0, 0, 120}},
        {"two of 90 and the rest kept", {90, 90, 60}, {0, 120, 120}},
        {"a turn back starts afresh", {60, -30, -90}, {0, 0, -120}},
        {"a whole notch passes", {-240}, {-240}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WheelNotches w;
        std::vector<int32_t> sent;
        for (int32_t d : c.deltas) sent.push_back(w.add(d));
        EXPECT_EQ(sent, c.sent);
    }
    PanelProgram p(kBox, true);
    p.core.after_steps = [&](App& a) {
        ViewInput in{p.platform};
        WheelNotches w;
        const double before = a.view.scale;
        for (int k = 0; k < 4; ++k)
            if (const int32_t d = w.add(30)) in.wheel(d);
        EXPECT_NEAR(a.view.scale / before, 1.1, 1e-12) << "one notch";
    };
    p.run();
}

// BOUNDARY BOX: during a drag and between wheel steps only the bounding box follows the view;
// the whole grid is projected at the release and once the wheel has settled. Without it every
// turning step projects the grid and is on the screen at once.
TEST(MouseInView, BoundaryBoxDuringDragsAndWheelSteps)
{
    for (const bool box : {true, false}) {
        SCOPED_TRACE(box ? "BOUNDARY BOX=ON" : "BOUNDARY BOX=OFF");
        PanelProgram p(kBox, true);
        if (!box) ini_line(p.dir, "BOUNDARY BOX=ON", "BOUNDARY BOX=OFF");
        p.core.after_steps = [&](App& a) {
            ViewInput in{p.platform};
            const std::vector<int16_t> start = screen_of(a);
            const RasterPixel red = a.resources.redDot2Pen.colour;
            // The upper half of the view: the axis triad's red X stays in the lower left corner.
            auto red_pixels = [&] {
                int n = 0;
                const Rect& v = a.state.view_rect;
                for (int32_t y = v.top; y < v.top + v.height() / 2; ++y)
                    for (int32_t x = v.left; x < v.right; ++x) n += raster_get_pixel(a.platform.window_raster(), x, y) == red;
                return n;
            };
            in.left_down(300, 300);
            EXPECT_EQ(red_pixels() > 0, box) << "the box is drawn at the press";
            in.move(330, 300);
            EXPECT_EQ(screen_of(a) != start, !box) << "projected at the step";
            EXPECT_EQ(red_pixels() > 0, box);
            p.platform.advance(500);
            in.left_up(330, 300);
            EXPECT_NE(screen_of(a), start) << "projected by the release";
            EXPECT_EQ(red_pixels(), 0) << "the full redraw replaces the box";

            // Wheel steps 100 ms apart: one full projection after the last has settled.
            const std::vector<int16_t> turned = screen_of(a);
            for (int k = 0; k < 3; ++k) {
                in.wheel(120);
                p.platform.advance(100);
            }
            EXPECT_EQ(screen_of(a) != turned, !box)
                << "without the box the redraw comes 200 ms after the first step";
            if (box) {
                EXPECT_GT(red_pixels(), 0);
                p.platform.advance(300);
                EXPECT_EQ(screen_of(a), turned) << "the box waits for 500 ms of quiet";
                p.platform.advance(200);
                EXPECT_NE(screen_of(a), turned);
                EXPECT_EQ(red_pixels(), 0);
            }
        };
        p.run();
    }
}

// The light mode: the press draws the light line, a vertical drag tilts the light, the release
// redraws the work with it.
TEST(MouseInView, LightDrag)
{
    PanelProgram p(kBox, true);
    p.core.after_steps = [&](App& a) {
        ViewInput in{p.platform};
        a.platform.send_command(261);
        ASSERT_EQ(a.state.cursor_mode, 14);
        const std::array<double, 3> before = a.view.lightVector;
        in.left_down(400, 300);
        EXPECT_EQ(a.timers.light_drag, 1);
        in.move(400, 250);
        EXPECT_NE(a.view.lightVector, before);
        p.platform.advance(500);
        in.left_up(400, 250);
        EXPECT_EQ(a.timers.light_drag, 0);
        EXPECT_EQ(a.state.cursor_mode, 14) << "the mode stays Light after the drag";
        EXPECT_FALSE(p.platform.timer_armed(kTimerLightTurn));
    };
    p.run();
}

// A right click in the view opens the palette at the cursor, every entry available; after it closed unchosen the next left press does nothing; a choice sets the mode.
// Without a work the view's mouse changes nothing.
TEST(MouseInView, PaletteAndNoWork)
{
    PanelProgram p(kBox, true);
    p.core.after_steps = [&](App& a) {
        ViewInput in{p.platform};
        in.right_down(420, 310);
        in.right_up(420, 310);
        ASSERT_EQ(p.platform.popups.size(), 1u);
        EXPECT_EQ(p.platform.popups[0].at, (Point{420, 310}));
        for (uint32_t id : {250u, 251u, 252u, 253u, 254u, 255u, 256u, 248u, 249u, 257u, 261u})
            EXPECT_FALSE(a.state.palette_menu.find(id)->greyed) << id;
        const float azimuth = a.view.azimuthSetting;
        in.left_down(300, 300);
        EXPECT_EQ(a.timers.view_drag, 0) << "the press that closed the palette";
        in.move(340, 300);
        in.left_up(340, 300);
        EXPECT_EQ(a.view.azimuthSetting, azimuth);

        p.platform.popup_choices.push_back(250);
        in.right_down(420, 310);
        in.right_up(420, 310);
        EXPECT_EQ(a.state.cursor_mode, 1) << "measure";
        EXPECT_EQ(a.state.palette_click_pending, 0);
        in.right_down(60, 300);
        EXPECT_EQ(p.platform.popups.size(), 2u) << "not over the panel";
        in.right_up(60, 300);
    };
    p.run();

    PanelProgram empty({"$D/pocket.nc"}, true);
    empty.core.after_steps = [&](App& a) {
        ViewInput in{empty.platform};
        const ViewState before = a.view;
        in.left_down(300, 300);
        in.move(340, 300);
        in.left_up(340, 300);
        in.wheel(240);
        EXPECT_EQ(a.view, before);
        EXPECT_EQ(a.timers.view_drag, 0);
    };
    empty.run();
}

// The right button at the work origin's mark opens the origin window (225) there while it is held:
// where the origin of the control coordinate system lies in machine coordinates, and whether it
// differs from the machine's. The window goes on working meanwhile; a button on the dialog
// hides it, and the view's next button event removes it. Elsewhere the palette opens; without a
// work nothing does.
TEST(MouseInView, OriginWindowAtTheOriginMark)
{
    using H = HeadlessPlatform;
    PanelProgram p(kBox, true);
    p.core.after_steps = [&](App& a) {
        ViewInput in{p.platform};
        auto mark = [&] {
            a.platform.window_invalidate(nullptr);
            p.platform.run_until_idle();
            const AxisMarkerPoints& m = a.tool_view.axes.marker;
            return Point{m.x[kMarkW0], m.y[kMarkW0]};
        };
        auto field = [&](int32_t ctl) { return a.platform.modeless_view(a.dialogs.origin_window.id)->text(ctl); };
        struct Case {
            const char* name;
            std::array<double, 3> origin;
            const char* said;
            const char* z;
        };
        const Case cases[] = {
            {"at the machine zero", {0, 0, 0}, "same as Machine Basis Point.", "    0.000"},
            {"half a millimetre up", {0, 0, 0.5}, "different from Machine One.", "    0.500"},
            {"off in X only", {-12.25, 0, 0}, "different from Machine One.", "    0.000"},
        };
        for (const Case& c : cases) {
            SCOPED_TRACE(c.name);
            a.nc.state.origin = c.origin;
            const Point at = mark();
            ASSERT_TRUE(app_in_view_area(a, at)) << at.x << "," << at.y;
            const Point press{at.x + 8, at.y - 11};  // |dx| + |dy| = 19: still on the mark
            in.right_down(press.x, press.y);
            const int32_t id = a.dialogs.origin_window.id;
            ASSERT_NE(id, 0);
            EXPECT_TRUE(a.platform.modeless_visible(id));
            EXPECT_EQ(p.platform.modeless_record(id)->dialog, 225);
            EXPECT_EQ(p.platform.modeless_record(id)->at, press);
            EXPECT_EQ(field(1049), c.said);
            EXPECT_EQ(field(1050), num_format("%9.3f", c.origin[0]));
            EXPECT_EQ(field(1052), c.z);
            EXPECT_EQ(a.platform.modal_depth(), 0);
            in.right_up(press.x, press.y);
            EXPECT_FALSE(a.platform.modeless_exists(id)) << "it stays only while the button is held";
            EXPECT_EQ(a.dialogs.origin_window.id, 0);
        }
        EXPECT_TRUE(p.platform.popups.empty()) << "the mark opens no palette";

        // The window works while the origin window is up; a press on the dialog hides it, the
        // view's next left press removes it and does nothing else.
        const Point at = mark();
        in.right_down(at.x, at.y);
        const int32_t id = a.dialogs.origin_window.id;
        ASSERT_NE(id, 0);
        const double scale = a.view.scale;
        in.wheel(240);
        p.platform.advance(500);
        p.platform.run_until_idle();
        EXPECT_NE(a.view.scale, scale) << "the wheel zoomed the view behind it";
        EXPECT_TRUE(p.platform.user_modeless(id, H::button_on_dialog()));
        EXPECT_FALSE(a.platform.modeless_visible(id));
        EXPECT_TRUE(a.platform.modeless_exists(id));
        const float azimuth = a.view.azimuthSetting;
        in.left_down(300, 300);
        EXPECT_FALSE(a.platform.modeless_exists(id));
        EXPECT_EQ(a.timers.view_drag, 0) << "the press only removed the window";
        in.move(340, 300);
        in.left_up(340, 300);
        EXPECT_EQ(a.view.azimuthSetting, azimuth);

        // Its own OK hides it too; far from the mark the right button opens the palette.
        const Point again = mark();
        in.right_down(again.x, again.y);
        EXPECT_TRUE(p.platform.user_modeless(a.dialogs.origin_window.id, H::click(kIdOk)));
        EXPECT_FALSE(a.platform.modeless_visible(a.dialogs.origin_window.id));
        in.right_up(again.x, again.y);
        EXPECT_EQ(a.dialogs.origin_window.id, 0);
        const Point away{again.x + 200, again.y + 20};
        ASSERT_TRUE(app_in_view_area(a, away));
        in.right_down(away.x, away.y);
        in.right_up(away.x, away.y);
        EXPECT_EQ(p.platform.popups.size(), 1u);
        EXPECT_EQ(a.dialogs.origin_window.id, 0);
    };
    p.run();

    PanelProgram empty({"$D/pocket.nc"}, true);
    empty.core.after_steps = [&](App& a) {
        ViewInput in{empty.platform};
        a.platform.window_invalidate(nullptr);
        empty.platform.run_until_idle();
        const AxisMarkerPoints& m = a.tool_view.axes.marker;
        in.right_down(m.x[kMarkW0], m.y[kMarkW0]);
        EXPECT_EQ(a.dialogs.origin_window.id, 0) << "no work, no origin window";
        EXPECT_TRUE(empty.platform.modeless.empty());
        EXPECT_TRUE(empty.platform.popups.empty());
        in.right_up(m.x[kMarkW0], m.y[kMarkW0]);
    };
    empty.run();
}
