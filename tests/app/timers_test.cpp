// The main window's seven timers on the headless platform's virtual clock: each one ticks at its
// period, does its work and stops when it should.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "app/shell/core_subsystems.h"
#include "app/base/timers.h"
#include "stub_subsystems.h"
#include "view/draw_state.h"
#include "view/view_state.h"

namespace {

// The view as the ticks see it: real view state and drawing flags, and a log shared with the
// stub subsystems so that the order of drawing and painting shows.
struct RecordingView : TimerViewHost {
    ViewState v;
    DrawState d;
    // The constructor of TimerShell sets this and app below; both must be set before the first
    // tick, because the overrides use them without a check.
    std::vector<std::string>* log = nullptr;
    std::vector<NcVec> points;  // the control point at each redraw of its cells
    App* app = nullptr;

    ViewState& view() override { return v; }
    DrawState& draw() override { return d; }
    void draw_view_update_rotation() override
    {
        // The leading :: is needed because this method hides the free function of the same name.
        // The real rotation is computed, so the tests can read the resulting angles.
        log->push_back("rotation");
        ::draw_view_update_rotation(v, 0);
    }
    void draw_project_grid() override { log->push_back("project"); }
    void view_draw_light_line() override { log->push_back("light_line"); }
    void draw_panel_control_point() override
    {
        log->push_back("control_point");
        // The point is copied as it is at this moment, which lets a test compare successive
        // positions after many ticks have passed.
        points.push_back(app->nc.state.toolPosition);
    }
    void draw_panel_step_buttons_raised() override { log->push_back("buttons_raised"); }
};

// A shell whose start-up work is the test body, with the recording view plugged in.
struct TimerShell : StubShell {
    RecordingView view;
    // Connects both directions: the view writes into the shell's log and reads its app, and the
    // app's timers call back into the view. The app holds the view's address, so the view must
    // stay in place while ticks can come.
    TimerShell()
    {
        view.log = &log;
        view.app = app.get();
        app->timers.view = &view;
        view.v.batchMode = 0;
    }
    // Runs the body, and afterwards checks that it ran at all.
    void go(std::function<void(App&)> body)
    {
        // A failing ASSERT in the body returns from the body alone, and ran still becomes true.
        // The flag therefore proves that the start-up work was reached, not that the body
        // finished.
        bool ran = false;
        run([&](App& a) {
            // Start-up has already logged drawing and armed timers by now; emptying both logs lets
            // the body count from zero.
            log.clear();
            platform.timer_log.clear();
            body(a);
            ran = true;
        });
        ASSERT_TRUE(ran);
    }
};

Point centre_of(const Rect32& r)
{
    return {(r.left + r.right) / 2, (r.top + r.bottom) / 2};
}

// ---- timer 1 ----

TEST(ButtonRepeat, MovesThePointByGrowingStepsFromTheFirstTickAfterHalfASecond)
{
    struct Case {
        int32_t button;
        size_t axis;
        int32_t sign;
    };
    // Even button numbers are the plus buttons and odd ones the minus buttons, two to an axis: 1
    // and 2 move axis 0, 4 moves axis 1 up and 5 moves axis 2 down.
    for (const Case& c : {Case{2, 0, 1}, Case{1, 0, -1}, Case{4, 1, 1}, Case{5, 2, -1}}) {
        TimerShell shell;
        shell.go([&](App& a) {
            // With 1000 units to the millimetre one step unit is 0.001.
            a.controller.unitsPerMm = 1000;
            a.nc.state.toolPosition = {10, 20, 30};
            const PanelCells& p = a.settings.panel;
            const size_t row = c.axis;
            // The pointer must rest on the button that is held, because a tick that finds it
            // elsewhere ends the move.
            shell.platform.mouse = centre_of(c.button % 2 == 0 ? p.plusButton[row] : p.minusButton[row]);
            app_button_repeat_start(a, c.button);
            EXPECT_EQ(shell.platform.timer_interval(kTimerButtonRepeat), 500u);
            // Advancing 499 and then 1 pins the first tick to exactly 500 ms.
            shell.platform.advance(499);
            EXPECT_TRUE(shell.view.points.empty()) << c.button;
            shell.platform.advance(1);
            ASSERT_EQ(shell.view.points.size(), 1u) << c.button;
            // From the first tick on it repeats as fast as the platform ticks.
            EXPECT_EQ(shell.platform.timer_interval(kTimerButtonRepeat), kTimerMinimumMs);
            shell.platform.advance(5 * kTimerMinimumMs);
            ASSERT_EQ(shell.view.points.size(), 6u) << c.button;
            const NcVec start{10, 20, 30};
            // These are running sums of the steps. The step grows by half a unit a tick, 1, 1.5,
            // 2, 2.5, 3, 3.5, and the move takes it rounded up to 1, 2, 2, 3, 3, 4. The sixth
            // point of button 1 is thus 10 - 0.015 = 9.985.
            const int32_t totals[] = {1, 3, 5, 8, 11, 15};  // steps 1, 2, 2, 3, 3, 4
            for (size_t i = 0; i < 6; ++i) {
                NcVec want = start;
                want[c.axis] += c.sign * totals[i] / 1000.0;
                // The two other axes are compared as well, to show that they stay where they were.
                for (size_t k = 0; k < 3; ++k)
                    EXPECT_NEAR(shell.view.points[i][k], want[k], 1e-9) << "button " << c.button << " tick " << i;
            }
            app_button_repeat_stop(a);
            EXPECT_FALSE(shell.platform.timer_armed(kTimerButtonRepeat));
            // A full second is far longer than the repeat period, so a timer left running would
            // add points here.
            shell.platform.advance(1000);
            EXPECT_EQ(shell.view.points.size(), 6u) << c.button;
        });
    }
}

TEST(ButtonRepeat, TheStepStopsGrowingAtAThousandAndThePointKeepsTheLeastIncrement)
{
    TimerShell shell;
    shell.go([&](App& a) {
        a.controller.unitsPerMm = 100;
        // The first step of one unit gives 0.004 + 0.01 = 0.014, which lies between grid points
        // and so shows the rounding.
        a.nc.state.toolPosition = {0.004, 0, 0};  // off the 0.01 grid of this controller
        shell.platform.mouse = centre_of(a.settings.panel.plusButton[0]);
        app_button_repeat_start(a, 2);
        shell.platform.advance(500);
        ASSERT_EQ(shell.view.points.size(), 1u);
        EXPECT_DOUBLE_EQ(shell.view.points[0][0], 0.01);  // 0.014 rounded to the increment
        // 1998 ticks bring the step from 1 to 1000; it stays there.
        shell.platform.advance(2100 * kTimerMinimumMs);
        EXPECT_EQ(a.timers.repeat_step, 1000.0);
        const size_t n = shell.view.points.size();
        // The lines below index back to n - 3, so a short list has to end the body here.
        ASSERT_GT(n, 2000u);
        // At the limit a tick moves 1000 units, and 1000 / 100 = 10.0.
        EXPECT_NEAR(shell.view.points[n - 1][0] - shell.view.points[n - 2][0], 10.0, 1e-6);  // 1000 units
        EXPECT_NEAR(shell.view.points[n - 2][0] - shell.view.points[n - 3][0], 10.0, 1e-6);
        app_button_repeat_stop(a);
    });
}

TEST(ButtonRepeat, SlidingOffRaisesTheButtonsAndStopsTheMoveButTheTimerRunsToTheRelease)
{
    struct Case {
        const char* where;
        int32_t dx, dy;  // from the centre of the held X+ button
    };
    // This shell is not run; it supplies the panel layout from which the offsets are computed.
    // Since p refers into its settings, it has to live as long as p is used.
    TimerShell probe;
    const PanelCells& p = probe.app->settings.panel;
    const Point plus = centre_of(p.plusButton[0]);
    // The offsets are chosen close to the borders. The top line of the button already counts as
    // off it, and so does the right border of the minus button, while on the left the first point
    // outside is one before the border.
    const Case cases[] = {
        {"onto the minus button", p.minusButton[0].left + 2 - plus.x, 0},
        {"onto the Y row", 0, p.plusButton[1].top + 2 - plus.y},
        {"onto the row's top edge", 0, p.plusButton[0].top - plus.y},
        {"left of the column", p.plusButton[0].left - 1 - plus.x, 0},
        {"right of the column", p.minusButton[0].right - plus.x, 0},
    };
    for (const Case& c : cases) {
        // A fresh shell for each case keeps the held button, the step and the log of one case out
        // of the next.
        TimerShell shell;
        shell.go([&](App& a) {
            a.controller.unitsPerMm = 1000;
            a.nc.state.toolPosition = {0, 0, 0};
            shell.platform.mouse = plus;
            app_button_repeat_start(a, 2);
            // The first move comes at 500 ms and two more at the fast period, with steps of 1, 2
            // and 2 units.
            shell.platform.advance(500 + 2 * kTimerMinimumMs);  // three moves
            ASSERT_EQ(shell.view.points.size(), 3u) << c.where;
            shell.platform.mouse = {plus.x + c.dx, plus.y + c.dy};
            shell.platform.advance(kTimerMinimumMs);
            // The value -1 marks that no button is held, although the timer is still armed. That
            // is how later ticks know to do nothing.
            EXPECT_EQ(a.timers.held_button, -1) << c.where;
            EXPECT_EQ(shell.count("buttons_raised"), 1) << c.where;
            // Back on the button nothing moves again until the next press.
            shell.platform.mouse = plus;
            shell.platform.advance(5 * kTimerMinimumMs);
            EXPECT_EQ(shell.view.points.size(), 3u) << c.where;
            // The three moves add up to 5 units, 0.005; a fourth move after sliding off or coming
            // back would raise this.
            EXPECT_NEAR(a.nc.state.toolPosition[0], 0.005, 1e-12) << c.where;
            EXPECT_TRUE(shell.platform.timer_armed(kTimerButtonRepeat)) << c.where;
            // Releasing the button is what disarms the timer, so the stop is needed even after the
            // move has ended.
            app_button_repeat_stop(a);
            EXPECT_FALSE(shell.platform.timer_armed(kTimerButtonRepeat)) << c.where;
        });
    }
}

// ---- timers 2 and 3 ----

TEST(TurnArithmetic, AzimuthWrapsAndTiltRocksBetweenItsLimits)
{
    struct Case {
        int32_t axis, step;
        float azimuth, tilt;
        float want_azimuth, want_tilt;
        int32_t want_step;
    };
    // One unit of step is 2.5 degrees. Azimuth wraps: 355 + 5 = 360 becomes 0, and 1 - 2.5 = -1.5
    // becomes 358.5. Tilt is held and its step changes sign: 85 + 7.5 = 92.5 becomes 90 with step
    // -3, and 5 - 7.5 = -2.5 becomes 0 with step 3.
    const Case cases[] = {
        {1, 2, 355, 45, 0, 45, 2},       // 360 wraps to 0
        {1, 1, 350, 45, 352.5f, 45, 1},
        {1, -1, 1, 45, 358.5f, 45, -1},  // below 0 wraps up
        {1, -2, 5, 45, 0, 45, -2},       // exactly 0 stays
        {2, 2, 80, 80, 80, 85, 2},
        {2, 2, 80, 85, 80, 90, -2},      // reaches 90: turns round
        {2, 3, 80, 85, 80, 90, -3},      // beyond 90: held at 90, turns round
        {2, -3, 80, 5, 80, 0, 3},        // below 0: held at 0, turns round
        {2, -2, 80, 45, 80, 40, -2},
    };
    for (const Case& c : cases) {
        // The function changes the angles and the step in place, so it works on copies and the
        // table row stays usable for the messages.
        float a = c.azimuth, b = c.tilt;
        int32_t step = c.step;
        app_turn_view_step(c.axis, step, double(c.azimuth), a, b);
        EXPECT_FLOAT_EQ(a, c.want_azimuth) << c.axis << " " << c.step << " " << c.azimuth << " " << c.tilt;
        EXPECT_FLOAT_EQ(b, c.want_tilt) << c.axis << " " << c.step << " " << c.azimuth << " " << c.tilt;
        EXPECT_EQ(step, c.want_step) << c.axis << " " << c.step << " " << c.azimuth << " " << c.tilt;
    }
    // The light's vertical angle rocks between -90 and 90.
    double h = 10, v = -85;
    int32_t step = -3;
    // From -85 a step of -3 would reach -92.5; the angle is held at -90 and the step turns to 3.
    // The horizontal angle is not touched on this axis.
    app_turn_light_step(2, step, h, v);
    EXPECT_EQ(v, -90.0);
    EXPECT_EQ(step, 3);
    EXPECT_EQ(h, 10.0);
}

TEST(ViewTurn, EachTickTurnsRedrawsAndATiltRunsUpAndDownUntilStopped)
{
    TimerShell shell;
    shell.go([&](App& a) {
        ViewState& v = shell.view.v;
        // The settings are the angles that a tick changes; the rotation is derived from them, so
        // it is brought up to date once before the first tick.
        v.azimuthSetting = 30;
        v.tiltSetting = 80;
        ::draw_view_update_rotation(v, 0);
        // The flags start set, so that a flag found cleared later must have been cleared by a
        // tick.
        shell.view.d.view_changed = {1, 1, 1};
        app_start_view_animation(a, kTimerViewTurn, 2, 2);  // tilt, 5 degrees a tick
        EXPECT_EQ(shell.platform.timer_interval(kTimerViewTurn), 10u);
        EXPECT_EQ(a.timers.view_animating, 1);
        std::vector<float> tilts;
        // The clock moves one period at a time so that the tilt can be read after each tick; one
        // jump of 400 ms would show the last value alone.
        for (int i = 0; i < 40; ++i) {
            shell.platform.advance(10);
            tilts.push_back(v.tiltSetting);
        }
        // 85, 90, then down by 5 to 0, up again to 90 and down.
        std::vector<float> want{85, 90};
        // Both end values appear once, because the turning tick stores the limit and the next one
        // already moves back. The list has 2 + 18 + 18 + 2 = 40 entries, one for each tick.
        for (float t = 85; t >= 0; t -= 5) want.push_back(t);
        for (float t = 5; t <= 90; t += 5) want.push_back(t);
        want.push_back(85);
        want.push_back(80);
        EXPECT_EQ(tilts, want);
        EXPECT_EQ(v.tilt, double(v.tiltSetting));  // the rotation follows every tick
        EXPECT_EQ(v.azimuthSetting, 30.0f);
        // Each tick makes one rotation, one projection and one repaint, so the three counts equal
        // the number of ticks.
        EXPECT_EQ(shell.count("rotation"), 40);
        EXPECT_EQ(shell.count("project"), 40);
        EXPECT_EQ(shell.count("draw_paint_view"), 40);
        EXPECT_EQ(shell.view.d.view_changed[2], 0);  // no partial reprojection
        EXPECT_EQ(a.state.redraw_all, 1);
        EXPECT_EQ(a.state.panel_dirty, 1);

        app_stop_view_animation(a);
        EXPECT_FALSE(shell.platform.timer_armed(kTimerViewTurn));
        EXPECT_EQ(a.timers.view_animating, 0);
        // Ten periods pass after the stop, and the unchanged count shows that no tick came
        // through.
        shell.platform.advance(100);
        EXPECT_EQ(shell.count("rotation"), 40);
    });
}

TEST(ViewTurn, AzimuthTurnsAroundTheFullCircle)
{
    TimerShell shell;
    shell.go([&](App& a) {
        ViewState& v = shell.view.v;
        v.azimuthSetting = 350;
        ::draw_view_update_rotation(v, 0);
        app_start_view_animation(a, kTimerViewTurn, 1, 4);  // 10 degrees a tick
        // Three ticks of 10 degrees lead from 350 over 0 and 10 to 20, crossing the wrap on the
        // way.
        shell.platform.advance(30);
        EXPECT_FLOAT_EQ(v.azimuthSetting, 20.0f);
        EXPECT_DOUBLE_EQ(v.azimuth, 20.0);
        app_stop_view_animation(a);
    });
}

TEST(LightTurn, TurnsTheLightAndDrawsItsLineAfterTheRepaint)
{
    TimerShell shell;
    shell.go([&](App& a) {
        ViewState& v = shell.view.v;
        // At 355 the first tick of 5 degrees lands exactly on 360, which must be stored as 0.
        v.lightAzimuth = 355;
        v.lightPolar = 30;
        shell.view.d.view_changed = {0, 1, 1};  // zoomed out: this tick projects the grid
        app_start_view_animation(a, kTimerLightTurn, 1, 2);
        shell.platform.advance(10);
        EXPECT_DOUBLE_EQ(v.lightAzimuth, 0.0);
        EXPECT_EQ(shell.view.d.view_changed[1], 0);
        EXPECT_EQ(shell.view.d.view_changed[2], 0);
        // The order matters: the line is drawn over the finished picture, so it has to follow the
        // repaint or it would be painted over. No rotation is logged, since turning the light
        // leaves the view's angles alone.
        EXPECT_EQ(shell.log, (std::vector<std::string>{"project", "draw_paint_view", "app_update_title",
                                             "cfg_watch_definition_files", "light_line"}));
        // The first tick cleared the flags, so this one repaints without projecting again.
        shell.platform.advance(10);
        EXPECT_DOUBLE_EQ(v.lightAzimuth, 5.0);
        EXPECT_EQ(shell.count("project"), 1);  // only when zoomed out or partly reprojected

        // The vertical angle turns the light too, and the vector follows the angles.
        app_start_view_animation(a, kTimerLightTurn, 2, 2);
        shell.platform.advance(10);
        EXPECT_DOUBLE_EQ(v.lightPolar, 35.0);
        // The angles are turned into radians and the vector follows as a unit vector, with the
        // polar angle measured from the third axis: at 0 it would be (0, 0, 1).
        const double az = 5.0 * kViewDegree, pol = 35.0 * kViewDegree;
        EXPECT_NEAR(v.lightVector[0], std::cos(az) * std::sin(pol), 1e-12);
        EXPECT_NEAR(v.lightVector[1], std::sin(az) * std::sin(pol), 1e-12);
        EXPECT_NEAR(v.lightVector[2], std::cos(pol), 1e-12);

        // Starting the view turn ends the light turn: one animation at a time.
        app_start_view_animation(a, kTimerViewTurn, 1, 1);
        // Both animations share one flag, so leaving the old timer armed would keep two turns
        // running under it.
        EXPECT_FALSE(shell.platform.timer_armed(kTimerLightTurn));
        EXPECT_TRUE(shell.platform.timer_armed(kTimerViewTurn));
        app_stop_view_animation(a);
        EXPECT_FALSE(shell.platform.timer_armed(kTimerViewTurn));
    });
}

TEST(ViewTurn, AMenuSelectionStopsTheAnimationInTheProductionShell)
{
    // The app is built on the real subsystems here, not on the stubs, to show that the menu
    // message is wired to the stop.
    HeadlessPlatform platform;
    CoreSubsystems core;
    App app(platform, core);
    ASSERT_EQ(platform.window_create(app, WindowPlacement{}), 1);
    for (uint32_t timer : {kTimerViewTurn, kTimerLightTurn}) {
        app_start_view_animation(app, timer, 1, 1);
        ASSERT_TRUE(platform.timer_armed(timer));
        // The cursor is set to another shape first; otherwise an arrow afterwards would prove
        // nothing.
        platform.set_cursor(CursorShape::SizeAll);
        Msg select;
        select.kind = MsgKind::MenuSelect;
        platform.send(select);
        EXPECT_FALSE(platform.timer_armed(timer)) << timer;
        EXPECT_EQ(app.timers.view_animating, 0) << timer;
        EXPECT_EQ(platform.cursor, CursorShape::Arrow) << timer;
    }
    platform.window_destroy();
}

// ---- timer 4 ----

TEST(WheelSettle, WithoutTheBoundaryBoxTheRedrawComesAtTheFirstTickPast200msFromTheFirstStep)
{
    TimerShell shell;
    shell.go([&](App& a) {
        a.settings.define.boundary_box = 0;
        shell.view.d.view_changed = {1, 1, 1};
        const uint64_t t0 = shell.platform.now();
        for (uint64_t at : {0, 50, 150, 250}) {  // the steps after the first arm nothing
            // The step times are offsets from t0, so the clock is moved by the difference to now.
            // The times must ascend, since the subtraction is unsigned.
            shell.platform.advance(t0 + at - shell.platform.now());
            app_wheel_settle_note(a);
        }
        // One entry means that the timer was armed once, by the first step; arming it again would
        // move its ticks away from 100, 200 and 300.
        EXPECT_EQ(shell.platform.timer_log.size(), 1u);
        EXPECT_EQ(shell.count("project"), 0);
        shell.platform.advance(t0 + 299 - shell.platform.now());
        EXPECT_EQ(shell.count("project"), 0);  // ticks at 100 and 200: not yet more than 200 ms
        // The tick at 300 is the first that finds more than 200 ms since the first step. The step
        // at 250 does not delay it, unlike with the boundary box.
        shell.platform.advance(1);
        EXPECT_EQ(shell.count("project"), 1);
        EXPECT_FALSE(shell.platform.timer_armed(kTimerWheelSettle));
        EXPECT_EQ(a.timers.wheel_settle_pending, 0);
        EXPECT_EQ(shell.view.d.view_changed, (std::array<int32_t, 3>{0, 0, 0}));
        EXPECT_EQ(shell.count("draw_paint_view"), 1);
        EXPECT_EQ(shell.platform.cursor, CursorShape::Arrow);
        // The timer has stopped itself, so a further second brings no second redraw.
        shell.platform.advance(1000);
        EXPECT_EQ(shell.count("project"), 1);
    });
}

TEST(WheelSettle, WithTheBoundaryBoxQuickStepsGiveOneRedrawHalfASecondAfterTheLast)
{
    TimerShell shell;
    shell.go([&](App& a) {
        a.settings.define.boundary_box = 1;
        const uint64_t t0 = shell.platform.now();
        // With the box on, time counts from the latest step, here at 480, so steps that follow one
        // another quickly keep pushing the redraw back.
        for (uint64_t at : {0, 120, 240, 360, 480}) {
            shell.platform.advance(t0 + at - shell.platform.now());
            app_wheel_settle_note(a);
        }
        // At 980 exactly 500 ms have passed since the last step, but the decision is made on a
        // tick and the next one is due at 1000.
        shell.platform.advance(t0 + 980 - shell.platform.now());
        EXPECT_EQ(shell.count("project"), 0);  // the tick at 900 finds 420 ms of quiet
        shell.platform.advance(20);
        EXPECT_EQ(shell.count("project"), 1);  // at 1000: 520 ms
        EXPECT_EQ(shell.count("view_restore_cursor"), 1);
        EXPECT_FALSE(shell.platform.timer_armed(kTimerWheelSettle));
        shell.platform.advance(2000);
        EXPECT_EQ(shell.count("project"), 1);
    });
}

TEST(WheelSettle, WithTheBoundaryBoxADragInProgressKeepsItsPicture)
{
    // A drag of the view and a drag of the light are tried in turn; either one has the same
    // effect.
    for (int light : {0, 1}) {
        TimerShell shell;
        shell.go([&](App& a) {
            a.settings.define.boundary_box = 1;
            (light ? a.timers.light_drag : a.timers.view_drag) = 1;
            app_wheel_settle_note(a);
            // The tick at 600 finds more than 500 ms of quiet. It still ends the wait, stopping
            // the timer and clearing the flag, but leaves out the projection and the repaint.
            shell.platform.advance(600);
            EXPECT_FALSE(shell.platform.timer_armed(kTimerWheelSettle)) << light;
            EXPECT_EQ(a.timers.wheel_settle_pending, 0) << light;
            EXPECT_EQ(shell.count("project"), 0) << light;
            EXPECT_EQ(shell.count("draw_paint_view"), 0) << light;
        });
    }
}

// ---- timer 5 ----

// A paused run: the run command arms timer 5 as the driver does and reports the pause.
void pause_run(TimerShell& shell, App& a, uint32_t ms)
{
    // The stub keeps this function after the helper has returned, so ms is captured by value. The
    // outcome {1, id} reports a pause, while a default outcome reports an end.
    shell.stub.on_run = [ms](App& app, uint32_t id) {
        app.platform.timer_set(kTimerPausedRun, ms);
        return RunOutcome{1, id};
    };
    a.work.shape = 1;
    a.platform.send_command(32776);
    // A failure here leaves the helper but not the calling test, which goes on with a run that is
    // not paused.
    ASSERT_EQ(a.state.gate.phase, RunPhase::Paused);
}

TEST(PausedRun, EveryTickReachesTheRunUntilItResumes)
{
    TimerShell shell;
    shell.go([&](App& a) {
        pause_run(shell, a, 500);
        int ticks = 0;
        shell.stub.on_pause_tick = [&](App& app) {
            // The run's tick resumes on the fourth: timer 5 stopped, its own command posted.
            if (++ticks == 4) {
                app.platform.timer_kill(kTimerPausedRun);
                // The command is posted, not sent, so the run is resumed from the message queue
                // after this tick has returned.
                app.platform.post_command(32776);
            }
        };
        shell.stub.on_run = [](App&, uint32_t) { return RunOutcome{}; };  // the resumed run ends
        // At 1999 ms the ticks at 500, 1000 and 1500 have come. The fourth falls at 2000, which
        // the next advance of 1 reaches.
        shell.platform.advance(1999);
        EXPECT_EQ(shell.count("run_pause_tick"), 3);
        EXPECT_EQ(shell.count("run 32776"), 1);
        shell.platform.advance(1);
        EXPECT_EQ(shell.count("run_pause_tick"), 4);
        // One run is the command that paused and the second is the one posted by the fourth tick.
        EXPECT_EQ(shell.count("run 32776"), 2);
        EXPECT_EQ(a.state.gate.phase, RunPhase::Idle);
        shell.platform.advance(5000);
        EXPECT_EQ(shell.count("run_pause_tick"), 4);
    });
}

TEST(PausedRun, WaitsWhileAWheelZoomSettlesOrTheViewIsDragged)
{
    for (int which : {0, 1}) {
        TimerShell shell;
        shell.go([&](App& a) {
            pause_run(shell, a, 100);
            if (which == 0) a.timers.wheel_settle_pending = 1;
            else a.timers.view_drag = 1;
            // Ten ticks fall into this second and are swallowed, yet the timer stays armed so that
            // the run can go on once the block is lifted.
            shell.platform.advance(1000);
            EXPECT_EQ(shell.count("run_pause_tick"), 0) << which;
            EXPECT_TRUE(shell.platform.timer_armed(kTimerPausedRun)) << which;
            a.timers.wheel_settle_pending = 0;
            a.timers.view_drag = 0;
            shell.platform.advance(300);
            // The 300 ms bring three ticks; those held back earlier are not made up.
            EXPECT_EQ(shell.count("run_pause_tick"), 3) << which;
            // The run is still paused at this point and is ended explicitly, so that its timer
            // does not outlast the body.
            app_stop_paused_run(a);
        });
    }
}

TEST(PausedRun, ATickWithoutAPausedRunStopsTheTimer)
{
    TimerShell shell;
    shell.go([&](App& a) {
        // The timer is armed by hand with no run behind it, as a late leftover would be. The tick
        // must notice the idle phase and disarm the timer, or it would go on ticking.
        shell.platform.timer_set(kTimerPausedRun, 500);
        shell.platform.advance(500);
        EXPECT_EQ(shell.count("run_pause_tick"), 0);
        EXPECT_FALSE(shell.platform.timer_armed(kTimerPausedRun));
        EXPECT_EQ(a.state.gate.phase, RunPhase::Idle);
    });
}

TEST(PausedRun, TheControlPointButtonsLeaveThePausedRunsPointAlone)
{
    TimerShell shell;
    shell.go([&](App& a) {
        a.controller.unitsPerMm = 1000;
        a.nc.state.toolPosition = {0, 0, 0};
        shell.platform.mouse = centre_of(a.settings.panel.plusButton[1]);
        app_button_repeat_start(a, 4);
        // Two ticks move the point by 1 + 2 units, the 0.003 that must still stand after the
        // pause.
        shell.platform.advance(500 + kTimerMinimumMs);
        ASSERT_EQ(shell.view.points.size(), 2u);
        // A run starts and pauses while the button is held: its point stays.
        pause_run(shell, a, 500);
        // Fifty periods pass with the button still held, so moves would pile up if the tick did
        // not look at the run's phase.
        shell.platform.advance(50 * kTimerMinimumMs);
        EXPECT_EQ(shell.view.points.size(), 2u);
        EXPECT_NEAR(a.nc.state.toolPosition[1], 0.003, 1e-12);
        // The first press has to be released here, or its timer would still be armed and the test
        // of the refused press could not tell the two apart.
        app_button_repeat_stop(a);
        // A press while paused arms nothing.
        app_button_repeat_start(a, 4);
        EXPECT_FALSE(shell.platform.timer_armed(kTimerButtonRepeat));
        // Ending the pause makes the button work again, which shows that the refusal depended on
        // the run and not on the earlier press.
        app_stop_paused_run(a);
        app_button_repeat_start(a, 4);
        EXPECT_TRUE(shell.platform.timer_armed(kTimerButtonRepeat));
        app_button_repeat_stop(a);
    });
}

// ---- timer 6 ----

TEST(ResizeSettle, OneFullRedraw350msAfterTheLastSizeChange)
{
    TimerShell shell;
    shell.go([&](App& a) {
        a.work.shape = 1;
        const uint64_t t0 = shell.platform.now();
        int32_t w = 700;
        for (uint64_t at : {0, 100, 200}) {
            shell.platform.advance(t0 + at - shell.platform.now());
            // Each size differs from the last, 710, 720 and 730 wide, so each call is a real
            // change and restarts the wait. The last one comes at 200.
            shell.platform.user_resize(SizeRestored, w += 10, 500);
        }
        EXPECT_EQ(a.state.resize_timer_pending, 1);
        // The number is taken after the resizing, so that titles set before it do not count in the
        // comparison below.
        const int titles = shell.count("app_update_title");
        // The wait must exceed 350 ms: the tick at 550 finds 550 - 200 = 350 and passes, and the
        // one at 600 finds 400 and redraws.
        shell.platform.advance(t0 + 599 - shell.platform.now());
        EXPECT_EQ(shell.count("project"), 0);  // the tick at 550 finds 350 ms: not more
        EXPECT_EQ(shell.count("app_update_title"), titles);  // no title while it settles
        const size_t shown_before = shell.platform.shown.size();
        shell.platform.advance(1);
        EXPECT_EQ(shell.count("project"), 1);
        EXPECT_EQ(a.state.resize_timer_pending, 0);
        EXPECT_FALSE(shell.platform.timer_armed(kTimerResizeSettle));
        // The time of the redraw is stored, in 32 bits, and not the time of the last size change.
        EXPECT_EQ(a.state.last_resize_time, uint32_t(t0 + 600));
        EXPECT_EQ(a.state.redraw_all, 1);
        EXPECT_EQ(a.state.panel_dirty, 1);
        // The whole client area is repainted, and with the timer done the title again.
        ASSERT_GT(shell.platform.shown.size(), shown_before);
        // By now w holds 730, the width of the last resize, so the repaint covers the final size.
        EXPECT_EQ(shell.platform.shown.back(), (Rect{0, 0, w, 500}));
        EXPECT_EQ(shell.count("app_update_title"), titles + 1);
        EXPECT_EQ(shell.count("view_restore_cursor"), 1);
        shell.platform.advance(1000);
        EXPECT_EQ(shell.count("project"), 1);
    });
}

// ---- timer 7 and unknown identifiers ----

TEST(StartupTimer, RunsTheStartUpWorkOnceEvenWhenTheTimerTicksAgain)
{
    TimerShell shell;
    shell.go([&](App&) {
        // The body is itself the start-up work, so the timer must already be disarmed when it
        // begins; otherwise a slow start could be entered again.
        EXPECT_FALSE(shell.platform.timer_armed(kTimerStartup));
        shell.platform.timer_set(kTimerStartup, 10);  // a stray arming: its handle is not set
        // Five periods pass, and none of the ticks may start the command line steps again.
        shell.platform.advance(50);
        EXPECT_EQ(shell.count("cfg_run_command_line_steps"), 0);
    });
    // The log was emptied as the start-up work began: it ran once.
    EXPECT_EQ(shell.count("cfg_run_command_line_steps"), 0);
}

TEST(UnknownTimer, IsIgnored)
{
    TimerShell shell;
    shell.go([&](App&) {
        Msg tick;
        tick.kind = MsgKind::Timer;
        // The messages are sent directly because these numbers lie outside the seven timers: 0
        // below the first, 8 just above the last and 99 far away.
        for (uint32_t id : {0u, 8u, 99u}) {
            tick.id = id;
            shell.platform.send(tick);
        }
        EXPECT_TRUE(shell.log.empty());
    });
}

}  // namespace
