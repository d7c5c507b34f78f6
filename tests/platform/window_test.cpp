// The window platform's rules, driven through the headless fake: creation, queue order, timers,
// the pump's throttle and busy mode, accelerators, painting and the scripted dialogs.
#include <gtest/gtest.h>

#include "tests/platform/window_test_util.h"

using Log = std::vector<std::string>;

// The sizes differ on purpose: the back buffer takes the desktop's 1600x900, while the window
// surface follows the 640x480 client area. The first paint arrives inside window_create itself,
// since nothing here runs the queue before the log is compared.
TEST(WindowCreate, MessagesInOrderAndSurfaces)
{
    HeadlessPlatform platform;
    platform.desktop_width = 1600;
    platform.desktop_height = 900;
    LogProc proc(platform);
    WindowPlacement at;
    at.use_rect = true;
    at.width = 640;
    at.height = 480;
    ASSERT_EQ(platform.window_create(proc, at), 1);
    EXPECT_EQ(proc.log, (Log{"Create", "WindowPosChanged", "Size 0 640x480", "Paint 0,0-640,480"}));
    EXPECT_EQ(platform.client_rect(), (Rect{0, 0, 640, 480}));
    SurfaceView back = platform.back_buffer();
    EXPECT_EQ(back.width, 1600);
    EXPECT_EQ(back.height, 900);
    SurfaceView win = platform.window_surface();
    EXPECT_EQ(win.width, 640);
    // The stride counts pixels, not bytes: a 640 pixel row has a stride of 640.
    EXPECT_EQ(win.stride, 640);
    ASSERT_NE(win.pixels, nullptr);
    EXPECT_EQ(platform.shown, (std::vector<Rect>{{0, 0, 640, 480}}));
    EXPECT_EQ(platform.window_create(proc, at), 0) << "one main window only";
}

// Creation can fail at two points, and both return 0. A procedure that answers Create with -1 has
// already been called, whereas a toolkit refusal happens before any message, so the log stays
// empty.
TEST(WindowCreate, RefusedByCreateOrToolkit)
{
    {
        HeadlessPlatform platform;
        LogProc proc(platform);
        struct Refuse : WindowProc {
            int64_t window_proc(const Msg& m) override { return m.kind == MsgKind::Create ? -1 : 0; }
        } refuse;
        EXPECT_EQ(platform.window_create(refuse, {}), 0);
        EXPECT_FALSE(platform.window_exists());
        // The refused window must leave no surface behind, so the back buffer's pixels are null
        // again before the next attempt.
        EXPECT_EQ(platform.back_buffer().pixels, nullptr);
        EXPECT_EQ(platform.window_create(proc, {}), 1) << "a refused window leaves room for another";
    }
    {
        HeadlessPlatform platform;
        platform.refuse_window = true;
        LogProc proc(platform);
        EXPECT_EQ(platform.window_create(proc, {}), 0);
        EXPECT_TRUE(proc.log.empty());
    }
}

// A minimised start still sends the position and size messages, but with state 1 and a 0x0 client
// area. The three start-up lines are the baseline for the counts below: the restore adds three
// more, which makes six.
TEST(WindowCreate, MinimisedStartPaintsOnlyAfterRestore)
{
    HeadlessPlatform platform;
    LogProc proc(platform);
    WindowPlacement at;
    at.use_rect = true;
    at.width = 300;
    at.height = 200;
    // Show value 2 starts the window minimised, and the requested 300x200 does not appear in the
    // first Size message.
    at.show = 2;
    ASSERT_EQ(platform.window_create(proc, at), 1);
    EXPECT_EQ(proc.log, (Log{"Create", "WindowPosChanged", "Size 1 0x0"}));
    EXPECT_TRUE(platform.client_rect().empty());
    platform.run_until_idle();
    EXPECT_EQ(proc.log.size(), 3u) << "no paint while minimised";
    platform.user_resize(SizeMinimised, 0, 0);
    EXPECT_EQ(proc.log.size(), 3u) << "minimised twice is one change";
    platform.user_resize(SizeRestored, 300, 200);
    platform.run_until_idle();
    EXPECT_EQ(proc.since(3), (Log{"WindowPosChanged", "Size 0 300x200", "Paint 0,0-300,200"}));
    platform.user_resize(SizeRestored, 300, 200);
    EXPECT_EQ(proc.log.size(), 6u) << "the same size again sends nothing";
}

// Shows the difference between post and send from inside a handler. Command 1 posts 4, which lands
// behind the waiting 2 and 3, and sends 5, which runs nested before command 1 returns. The log
// therefore reads 1, 5, 2, 3, 4.
TEST(Queue, PostsInOrderSendsAtOnce)
{
    WindowFixture f;
    f.proc.handle = [&](const Msg& m) {
        if (m.kind == MsgKind::Command && m.id == 1) {
            f.platform.post_command(4);
            f.platform.send_command(5);
        }
        return m.kind == MsgKind::Command;
    };
    f.platform.post_command(1);
    f.platform.post_command(2, 77);
    f.platform.post_command(3);
    f.platform.send_command(9);
    EXPECT_EQ(f.proc.log, (Log{"Command 9"})) << "a send does not wait for the queue";
    // Four counts only the messages taken from the queue (1, 2, 3 and 4). The sent commands 5 and
    // 9 never pass through it, and they are missing from `posted` for the same reason.
    EXPECT_EQ(f.platform.run_until_idle(), 4);
    EXPECT_EQ(f.proc.log, (Log{"Command 9", "Command 1", "Command 5", "Command 2 p77", "Command 3", "Command 4"}));
    ASSERT_EQ(f.platform.posted.size(), 4u);
    EXPECT_EQ(f.platform.posted[3].id, 4u);
}

// Command 2 is posted after the quit and is still handled, because the quit takes effect only once
// the posted messages are used up. The loop then returns the quit's code, 3.
TEST(Queue, QuitComesAfterThePostedMessages)
{
    WindowFixture f;
    f.proc.handle = [](const Msg& m) { return m.kind == MsgKind::Command; };
    f.platform.post_command(1);
    f.platform.post_quit(3);
    f.platform.post_command(2);
    // Leaves a paint pending, so that the log can show that the loop ends without delivering it.
    f.platform.window_invalidate();
    EXPECT_EQ(f.platform.message_loop(), 3);
    EXPECT_EQ(f.proc.log, (Log{"Command 1", "Command 2"})) << "no paint once the loop is ending";
}

// The close runs through the default procedure, which destroys the window, and LogProc answers
// Destroy with post_quit(0). Command 1 was queued before that and has no receiver left, so the
// loop discards it.
TEST(Queue, MessagesForADestroyedWindowAreDropped)
{
    WindowFixture f;
    f.platform.post_command(1);
    f.platform.user_close();
    EXPECT_EQ(f.proc.log, (Log{"Close", "Destroy"}));
    EXPECT_FALSE(f.platform.window_exists());
    // The 0 is the code LogProc posted on Destroy. Without that quit the result would be -1, as in
    // the test of a loop with nothing to wait for.
    EXPECT_EQ(f.platform.message_loop(), 0);
    EXPECT_EQ(f.proc.log.size(), 2u);
    EXPECT_EQ(f.platform.send_command(2), 0);
    EXPECT_EQ(f.proc.log.size(), 2u);
}

// With no message, no timer and no quit, nothing could ever wake the headless loop. It returns -1
// instead of hanging the test.
TEST(Queue, LoopWithNothingLeftToWaitForEnds)
{
    WindowFixture f;
    EXPECT_EQ(f.platform.message_loop(), -1);
}

// Ticks as "id@time", for the timer cases.
struct TickLog {
    std::vector<std::string> ticks;
    // Takes over the fixture's `handle` and keeps references to both this log and the fixture, so
    // both must be alive whenever a message is delivered. `also` runs after the tick is recorded,
    // so a handler that stops its own timer still leaves the tick in the log.
    void attach(WindowFixture& f, std::function<void(uint32_t)> also = {})
    {
        f.proc.handle = [this, &f, also](const Msg& m) {
            if (m.kind != MsgKind::Timer) return false;
            ticks.push_back(std::to_string(m.id) + "@" + std::to_string(f.platform.now()));
            if (also) also(m.id);
            return true;
        };
    }
};

// Each case gets a new fixture, whose clock starts at 0, so the times in `want` are absolute. With
// 0 ms raised to 10, an advance of 35 gives ticks at 10, 20 and 30, and the next one at 40 is out
// of reach.
TEST(Timers, IntervalsAndOrder)
{
    struct Case {
        const char* name;
        std::vector<std::pair<uint32_t, uint32_t>> arm;  // id, ms
        uint64_t advance;
        std::vector<std::string> want;
    };
    const Case cases[] = {
        {"repeats", {{5, 500}}, 1600, {"5@500", "5@1000", "5@1500"}},
        {"0 ms becomes 10", {{5, 0}}, 35, {"5@10", "5@20", "5@30"}},
        {"1 ms becomes 10", {{1, 1}}, 20, {"1@10", "1@20"}},
        {"re-arming replaces the interval", {{6, 50}, {6, 200}}, 450, {"6@200", "6@400"}},
        {"lower id first at equal times", {{6, 50}, {4, 100}}, 100, {"6@50", "4@100", "6@100"}},
        {"ids outside 1 to 7 arm nothing", {{0, 10}, {8, 10}}, 100, {}},
    };
    for (const Case& c : cases) {
        WindowFixture f;
        TickLog log;
        log.attach(f);
        // The pairs are armed in the order written. That matters for the case with id 6 twice,
        // where the later 200 ms wins, and for ids 6 and 4, where 6 is armed first but 4 still
        // ticks first at 100.
        for (auto [id, ms] : c.arm) f.platform.timer_set(id, ms);
        f.platform.advance(c.advance);
        EXPECT_EQ(log.ticks, c.want) << c.name;
    }
}

// Re-arming at 300 moves the first tick from 500 to 800. The clock then stops at 900, before the
// following tick at 1300, so exactly one tick is logged.
TEST(Timers, ArmingAgainRestartsThePeriodAndKillStops)
{
    WindowFixture f;
    TickLog log;
    log.attach(f);
    // timer_set returns the id on success and 0 for an id outside 1 to 7. timer_kill returns 1
    // only if the timer was armed, so the second call gives 0.
    EXPECT_EQ(f.platform.timer_set(5, 500), 5);
    EXPECT_EQ(f.platform.timer_set(9, 500), 0);
    f.platform.advance(300);
    f.platform.timer_set(5, 500);
    EXPECT_EQ(f.platform.timer_interval(5), 500u);
    f.platform.advance(600);
    EXPECT_EQ(log.ticks, (std::vector<std::string>{"5@800"}));
    EXPECT_EQ(f.platform.timer_kill(5), 1);
    EXPECT_EQ(f.platform.timer_kill(5), 0);
    EXPECT_FALSE(f.platform.timer_armed(5));
    f.platform.advance(2000);
    EXPECT_EQ(log.ticks.size(), 1u);
}

// One advance of 1000 ms covers several ticks, yet it empties the queue between them: the command
// posted by the tick at 500 is handled before the tick at 1000. Timer 7 is killed inside its own
// tick at 100 and must not fire at 200.
TEST(Timers, ATickThatStopsItsTimerFiresOnceAndItsPostsComeBeforeTheNextTick)
{
    WindowFixture f;
    TickLog log;
    log.attach(f, [&](uint32_t id) {
        if (id == 7) f.platform.timer_kill(7);
        if (id == 5) f.platform.post_command(32774);
    });
    f.platform.timer_set(7, 100);
    f.platform.timer_set(5, 500);
    size_t start = f.proc.log.size();
    f.platform.advance(1000);
    EXPECT_EQ(log.ticks, (std::vector<std::string>{"7@100", "5@500", "5@1000"}));
    EXPECT_EQ(f.proc.since(start), (Log{"Timer 7", "Timer 5", "Command 32774", "Timer 5", "Command 32774"}));
}

// A timer belongs to its window, so destroying the window disarms it with no call to timer_kill.
TEST(Timers, DestroyingTheWindowStopsThem)
{
    WindowFixture f;
    f.platform.timer_set(2, 10);
    f.platform.window_destroy();
    EXPECT_FALSE(f.platform.timer_armed(2));
}

// A long operation as a command handler: it pumps `pumps` times and stops when the escape key
// is seen, like a run polling its stop key.
struct LongWork {
    // The work keeps a reference to the fixture, so the fixture must be declared first and outlive
    // it.
    WindowFixture& f;
    int pumps;
    // When false, run() pumps without announcing the work, to test that a pump inside a handler is
    // enough to hold things back.
    bool use_work_scope = true;
    bool dispatch = true;
    // The number of the pump, counted from 1, after which escape was seen; 0 means that the work
    // was not stopped. The two vectors below count from 0, so pump 4 is at index 3.
    int stopped_at = 0;
    std::vector<size_t> log_size_at_pump;  // the log length after each pump
    std::vector<int> took;                 // what each pump returned

    LongWork(WindowFixture& fixture, int n) : f(fixture), pumps(n) {}

    // Command 32774 starts the work and is not passed to `other`. Without `other` the remaining
    // commands are swallowed, and everything else goes to the default procedure, which is what
    // lets a Close destroy the window.
    void attach(std::function<bool(const Msg&)> other = {})
    {
        f.proc.handle = [this, other](const Msg& m) {
            if (m.kind == MsgKind::Command && m.id == 32774) {
                run();
                return true;
            }
            return other ? other(m) : m.kind == MsgKind::Command;
        };
    }

    // The key is asked for after each pump, so input scripted for pump n stops the work at n.
    void run()
    {
        if (use_work_scope) f.platform.work_begin();
        for (int i = 1; i <= pumps; ++i) {
            took.push_back(f.platform.pump_messages(dispatch));
            log_size_at_pump.push_back(f.proc.log.size());
            if (f.platform.key_is_down(vk::escape)) {
                stopped_at = i;
                break;
            }
        }
        if (use_work_scope) f.platform.work_end();
        // Written after work_end but still inside the handler. Lines that follow it in the log
        // show that held-back messages wait for the handler to return, not just for the end of the
        // work scope.
        f.proc.log.push_back("work ended");
    }
};

// During the work, input only updates the key table: the press is visible to key_is_down and
// counted in input_held_back, but it makes no KeyDown line. Ten pumps are allowed, so stopping at
// five proves that the key was seen.
TEST(Busy, KeyAtTheFifthPumpStopsTheWorkWithoutReachingTheProcedure)
{
    WindowFixture f;
    LongWork work(f, 10);
    work.attach();
    f.platform.at_pump(5, msg_key(MsgKind::KeyDown, vk::escape));
    f.platform.post_command(32774);
    f.platform.run_until_idle();
    EXPECT_EQ(work.stopped_at, 5);
    EXPECT_EQ(f.proc.log, (Log{"Command 32774", "work ended"}));
    EXPECT_EQ(f.platform.input_held_back(), 1u);
    // Outside the work the same key is a key message again.
    f.platform.user_input(msg_key(MsgKind::KeyDown, vk::escape));
    EXPECT_EQ(f.proc.log.back(), "KeyDown 27");
}

// During work a press is remembered until it is asked for once, so a tap between two polls is not
// lost. A question uses up that memory: tab answers true and then false, while control stays true
// because it is still held.
TEST(Busy, KeyTableCountsATapOnceAndForgetsPressesBeforeTheWork)
{
    WindowFixture f;
    f.platform.user_input(msg_key(MsgKind::KeyDown, vk::escape));
    f.platform.user_input(msg_key(MsgKind::KeyUp, vk::escape));
    EXPECT_EQ(f.proc.log, (Log{"KeyDown 27", "KeyUp 27"}));
    f.proc.log.clear();
    f.platform.work_begin();
    EXPECT_FALSE(f.platform.key_is_down(vk::escape)) << "a press before the work must not stop it";
    f.platform.at_pump(1, msg_key(MsgKind::KeyDown, vk::tab));
    f.platform.at_pump(1, msg_key(MsgKind::KeyUp, vk::tab));
    f.platform.at_pump(2, msg_key(MsgKind::KeyDown, vk::control));
    f.platform.at_pump(2, msg_mouse(MsgKind::LButtonDown, 5, 5));
    f.platform.pump_messages();
    EXPECT_TRUE(f.platform.key_is_down(vk::tab)) << "pressed and released between two polls";
    EXPECT_FALSE(f.platform.key_is_down(vk::tab));
    EXPECT_FALSE(f.platform.key_is_down(vk::control)) << "not yet pressed";
    f.platform.pump_messages();
    EXPECT_TRUE(f.platform.key_is_down(vk::control));
    EXPECT_TRUE(f.platform.key_is_down(vk::control)) << "still held";
    // Mouse buttons share the key table, so the click scripted for pump 2 can be polled like a
    // key.
    EXPECT_TRUE(f.platform.key_is_down(vk::lbutton));
    // A key code outside the table answers false.
    EXPECT_FALSE(f.platform.key_is_down(0x1FF));
    f.platform.work_end();
    EXPECT_TRUE(f.proc.log.empty());
}

// Outside long work a key is down only while it is held: a tap released long before the
// question (a Ctrl tap before a drop) says nothing, however long ago and however often.
TEST(Busy, OutsideLongWorkOnlyTheKeyHeldNowCounts)
{
    struct Case {
        const char* name;
        std::vector<Msg> input;
        bool want;
    };
    const Case cases[] = {
        {"never pressed", {}, false},
        {"tapped", {msg_key(MsgKind::KeyDown, vk::control), msg_key(MsgKind::KeyUp, vk::control)}, false},
        {"tapped twice", {msg_key(MsgKind::KeyDown, vk::control), msg_key(MsgKind::KeyUp, vk::control),
                          msg_key(MsgKind::KeyDown, vk::control), msg_key(MsgKind::KeyUp, vk::control)}, false},
        {"held", {msg_key(MsgKind::KeyDown, vk::control)}, true},
        {"released and held again", {msg_key(MsgKind::KeyDown, vk::control), msg_key(MsgKind::KeyUp, vk::control),
                                     msg_key(MsgKind::KeyDown, vk::control)}, true},
    };
    for (const Case& c : cases) {
        WindowFixture f;
        for (const Msg& m : c.input) f.platform.user_input(m);
        f.platform.advance(60000);
        EXPECT_EQ(f.platform.key_is_down(vk::control), c.want) << c.name;
        EXPECT_EQ(f.platform.key_is_down(vk::control), c.want) << c.name << ", asked again";
    }
}

// Losing the focus clears the held state but not the memory of a press made during the work.
// Control therefore still answers true once. Escape went down before work_begin, so it has no such
// memory and answers false.
TEST(Busy, KeysHeldWhenTheWindowLosesTheFocusCountAsReleased)
{
    WindowFixture f;
    f.platform.user_input(msg_key(MsgKind::KeyDown, vk::escape));
    f.platform.work_begin();
    f.platform.at_pump(1, msg_key(MsgKind::KeyDown, vk::control));
    f.platform.pump_messages();
    f.platform.user_activate(false);  // the releases go to another window
    EXPECT_FALSE(f.platform.key_is_down(vk::escape));
    EXPECT_TRUE(f.platform.key_is_down(vk::control)) << "pressed during the work: counted once";
    EXPECT_FALSE(f.platform.key_is_down(vk::control)) << "but no longer held";
    f.platform.work_end();
    EXPECT_EQ(f.proc.log, (Log{"KeyDown 27"})) << "no activation message during the work";
}

// Input is read at most once per input_ms, and pumps and key polls share that limit. After the
// read at 100 the next is due at 150, so both the pump and the poll at 120 miss the key, and the
// poll at 160 finds it without another pump.
TEST(Busy, KeyPollReadsInputBetweenPumps)
{
    WindowFixture f;
    f.platform.work_begin();
    f.platform.at_pump(2, msg_key(MsgKind::KeyDown, vk::space));
    f.platform.timing.input_ms = 50;
    f.platform.set_clock(100);
    f.platform.pump_messages();  // reads input at 100
    f.platform.set_clock(120);
    f.platform.pump_messages();  // the key is waiting now, but input is read again only at 150
    EXPECT_FALSE(f.platform.key_is_down(vk::space));
    f.platform.set_clock(160);
    EXPECT_TRUE(f.platform.key_is_down(vk::space)) << "the poll itself reads the waiting input";
    f.platform.work_end();
}

// A close does not stop the work by itself: LongWork looks only at escape, so all six pumps run.
// CloseWaiting is sent during pump 3 so that the program can react early, while Close must wait
// because it destroys the window the handler is still using.
TEST(Busy, CloseWaitsForTheEndOfTheWork)
{
    WindowFixture f;
    LongWork work(f, 6);
    work.attach();
    f.platform.close_at_pump(3);
    f.platform.post_command(32774);
    f.platform.run_until_idle();
    // The procedure hears at once that a close waits, and the close itself after the work.
    EXPECT_EQ(f.proc.log, (Log{"Command 32774", "CloseWaiting", "work ended", "Close", "Destroy"}));
    EXPECT_EQ(work.log_size_at_pump.size(), 6u) << "the work ran to its end";
    EXPECT_FALSE(f.platform.window_exists());
}

// Without work_begin the platform must notice by itself that the pump was called from a handler.
// The log has to match the case with a work scope, line for line.
TEST(Busy, CloseDuringAPumpWithoutAWorkScopeWaitsForTheHandler)
{
    WindowFixture f;
    LongWork work(f, 4);
    work.use_work_scope = false;
    work.attach();
    f.platform.close_at_pump(2);
    f.platform.post_command(32774);
    f.platform.run_until_idle();
    EXPECT_EQ(f.proc.log, (Log{"Command 32774", "CloseWaiting", "work ended", "Close", "Destroy"}));
}

// Five pumps of 100 ms make 500 ms of work, which is about 50 ticks of a 10 ms timer; the bound of
// 45 leaves some room. The ticks are dropped rather than saved up, but the timer stays armed.
TEST(Busy, TimerTicksAreDroppedWhileTheWorkRuns)
{
    WindowFixture f;
    LongWork work(f, 5);
    work.attach([](const Msg& m) { return m.kind == MsgKind::Timer; });
    f.platform.timer_set(2, 10);
    f.platform.pump_step_ms = 100;
    f.platform.post_command(32774);
    f.platform.run_until_idle();
    EXPECT_EQ(f.proc.log, (Log{"Command 32774", "work ended"}));
    EXPECT_GE(f.platform.ticks_dropped(), 45u);
    EXPECT_TRUE(f.platform.timer_armed(2));
    f.platform.advance(10);
    EXPECT_EQ(f.proc.log.back(), "Timer 2") << "ticks resume after the work";
}

// The looks come at 4000 and 8000, because 3000 ms exactly is not yet enough. Each look takes one
// message, so command 2, posted while command 1 is handled in the fourth pump, has to wait for the
// eighth.
TEST(Busy, PumpLooksAtTheQueueOnlyAfterTheInterval)
{
    // Every pump call comes 1000 ms after the previous one; more than 3000 ms must pass.
    WindowFixture f;
    LongWork work(f, 9);
    work.attach([&](const Msg& m) {
        if (m.kind == MsgKind::Command && m.id == 1) f.platform.post_command(2);
        return m.kind == MsgKind::Command;
    });
    f.platform.pump_step_ms = 1000;
    f.platform.post_command(32774);
    f.platform.post_command(1);
    f.platform.run_until_idle();
    EXPECT_EQ(work.took, (std::vector<int>{0, 0, 0, 1, 0, 0, 0, 1, 0}));
    EXPECT_EQ(f.proc.log, (Log{"Command 32774", "Command 1", "Command 2", "work ended"}));
    EXPECT_EQ(work.log_size_at_pump[3], 2u) << "command 1 was handled inside the fourth pump";
    EXPECT_EQ(work.log_size_at_pump[7], 3u) << "command 2 inside the eighth";
}

// With dispatch off, a pump still removes one message and returns 1, but the procedure never sees
// it. The 4000 ms step exceeds the throttle's interval, so both pumps look and the queue ends
// empty.
TEST(Busy, PumpDropsWhatItTakesWhenToldNotToDispatch)
{
    WindowFixture f;
    LongWork work(f, 2);
    work.dispatch = false;
    work.attach();
    f.platform.pump_step_ms = 4000;
    f.platform.post_command(32774);
    f.platform.post_command(1);
    f.platform.post_command(2);
    f.platform.run_until_idle();
    EXPECT_EQ(work.took, (std::vector<int>{1, 1}));
    EXPECT_EQ(f.proc.log, (Log{"Command 32774", "work ended"}));
    EXPECT_EQ(f.platform.queued(), 0u);
}

// At 11000 only 1000 ms have passed since the look at 10000, so command 2 stays queued. A clock
// that jumps back to 500 counts as due at once; otherwise the pump would stay idle until the clock
// had passed 13000 again.
TEST(Busy, ClockGoingBackwardsLooksAtOnce)
{
    WindowFixture f;
    f.proc.handle = [](const Msg& m) { return m.kind == MsgKind::Command; };
    f.platform.work_begin();
    f.platform.set_clock(10000);
    f.platform.post_command(1);
    EXPECT_EQ(f.platform.pump_messages(), 1);
    f.platform.post_command(2);
    f.platform.set_clock(11000);
    EXPECT_EQ(f.platform.pump_messages(), 0);
    f.platform.set_clock(500);
    EXPECT_EQ(f.platform.pump_messages(), 1);
    f.platform.work_end();
    EXPECT_EQ(f.proc.log, (Log{"Command 1", "Command 2"}));
}

// The area is invalidated before the command is posted, yet the first pump takes the command: a
// paint comes only when no posted message waits. The clock jumps by 5000 ms so that each pump is
// past the throttle.
TEST(Busy, PendingPaintGoesThroughThePumpWhenTheQueueIsEmpty)
{
    WindowFixture f;
    f.platform.work_begin();
    f.platform.set_clock(5000);
    Rect r{10, 20, 30, 40};
    f.platform.window_invalidate(&r);
    f.platform.post_command(1);
    f.platform.pump_messages();
    f.platform.set_clock(10000);
    f.platform.pump_messages();
    f.platform.work_end();
    EXPECT_EQ(f.proc.log, (Log{"Command 1", "Paint 10,20-30,40"}));
}

// Code that draws during the work may hold the surface's pixels, so the resize from pump 1 must
// not replace them under it. The handler still sees the old width of 800 after run() has ended the
// work, and the new size arrives once it returns.
TEST(Busy, ResizeWaitsUntilTheDrawingCodeHasLetGoOfTheSurface)
{
    WindowFixture f;
    LongWork work(f, 3);
    std::vector<int> widths;
    f.platform.resize_at_pump(1, SizeRestored, 640, 480);
    // Set by hand instead of through attach(), because the width has to be read after the work but
    // before the handler returns.
    f.proc.handle = [&](const Msg& m) {
        if (m.kind == MsgKind::Command && m.id == 32774) {
            work.run();
            widths.push_back(f.platform.window_surface().width);
            return true;
        }
        return false;
    };
    f.platform.post_command(32774);
    f.platform.run_until_idle();
    EXPECT_EQ(widths, (std::vector<int>{800}));
    EXPECT_EQ(f.proc.log, (Log{"Command 32774", "work ended", "WindowPosChanged", "Size 0 640x480", "Paint 0,0-640,480"}));
    EXPECT_EQ(f.platform.window_surface().width, 640);
}

// The same kind of drop is delivered at once when idle, but during the work it never reaches the
// procedure. The count stays at the one line logged before work_begin.
TEST(Busy, DropsDuringTheWorkAreRefused)
{
    WindowFixture f;
    f.platform.user_input(msg_drop({"/a/b.NC", "/a/c.TTL"}, 3, 4));
    EXPECT_EQ(f.proc.log, (Log{"DropFiles /a/b.NC /a/c.TTL"}));
    f.platform.work_begin();
    f.platform.user_input(msg_drop({"/a/d.NC"}));
    f.platform.work_end();
    EXPECT_EQ(f.proc.log.size(), 1u);
}

// An entry without AccelVirtKey is compared with the typed character, here '/', and not with key
// code 191. The modifiers must match exactly, so Ctrl+Shift+F5 is not taken for Ctrl+F5 and stays
// a plain KeyDown 116.
TEST(Accelerators, TurnKeysIntoCommands)
{
    WindowFixture f;
    f.platform.set_accelerators({{'/', AccelAlt, 104}, {vk::f1 + 4, AccelVirtKey | AccelControl, 32776}});
    struct Case {
        uint32_t key, ch, mods;
        const char* want;
    };
    const Case cases[] = {
        {vk::oem_slash, '/', mods::alt, "Command 104 accel"},
        {vk::oem_slash, '/', 0, "KeyDown 191"},
        {vk::f1 + 4, 0, mods::control, "Command 32776 accel"},
        {vk::f1 + 4, 0, mods::control | mods::shift, "KeyDown 116"},
        {vk::f1 + 4, 0, 0, "KeyDown 116"},
    };
    for (const Case& c : cases) {
        f.platform.user_input(msg_key(MsgKind::KeyDown, c.key, c.ch, c.mods));
        EXPECT_EQ(f.proc.log.back(), c.want) << c.key << " mods " << c.mods;
    }
}

// Invalid areas are merged into one bounding rectangle: the two areas give 10,10-900,60, and the
// right edge is then cut to the client width of 800. The first update paints and clears it, so the
// second has nothing to send.
TEST(Painting, InvalidAreasJoinAndPaintOnce)
{
    WindowFixture f;
    Rect a{10, 10, 20, 20}, b{100, 50, 900, 60};
    f.platform.window_invalidate(&a);
    f.platform.window_invalidate(&b);
    EXPECT_EQ(f.platform.invalid_rect(), (Rect{10, 10, 800, 60})) << "clipped to the client area";
    f.platform.window_update();
    f.platform.window_update();
    EXPECT_EQ(f.proc.log, (Log{"Paint 10,10-800,60"}));
    EXPECT_EQ(f.platform.shown.back(), (Rect{10, 10, 800, 60}));
    // A flush shows pixels directly and is clipped like an invalid area, so the negative corner
    // becomes 0,0.
    f.platform.window_flush(Rect{-5, -5, 3, 4});
    EXPECT_EQ(f.platform.shown.back(), (Rect{0, 0, 3, 4}));
    EXPECT_EQ(f.proc.log.size(), 1u) << "a flush sends no paint";
}

// Scripted answers are used up first, one per box. After that the button set decides: YesNo gives
// No, Ok gives Ok, and OkCancel gives whatever answer_ok_cancel holds. Every box is recorded with
// its answer, whichever way it was found.
TEST(Dialogs, ScriptedAnswersThenTheRule)
{
    HeadlessPlatform platform;
    platform.answers = {BoxYes};
    EXPECT_EQ(platform.message_box("q1", "c", BoxButtons::YesNo, BoxIcon::Question), BoxYes);
    EXPECT_EQ(platform.message_box("q2", "c", BoxButtons::YesNo, BoxIcon::Question), BoxNo);
    EXPECT_EQ(platform.message_box("m", "c", BoxButtons::Ok, BoxIcon::Error), BoxOk);
    platform.answer_ok_cancel = BoxOk;
    EXPECT_EQ(platform.message_box("m", "c", BoxButtons::OkCancel, BoxIcon::None), BoxOk);
    ASSERT_EQ(platform.boxes.size(), 4u);
    EXPECT_EQ(platform.boxes[1].text, "q2");
    EXPECT_EQ(platform.boxes[1].answer, BoxNo);
}

// Each call uses up one scripted choice, and the fourth finds none left, which counts as no
// choice. A valid choice is both returned and posted as a command, so only 250 reaches the
// procedure, and only once the queue runs.
TEST(Dialogs, PopupPostsTheChosenEnabledEntry)
{
    WindowFixture f;
    Menu popup;
    popup.insert_at(-1, menu_command(250, "Measure"));
    popup.insert_at(-1, menu_separator());
    popup.insert_at(-1, menu_command(251, "Weld", true));
    f.platform.popup_choices = {250, 251, 999};
    EXPECT_EQ(f.platform.popup_menu(popup, {7, 8}), 250u);
    EXPECT_EQ(f.platform.popup_menu(popup, {7, 8}), 0u) << "a greyed entry cannot be chosen";
    EXPECT_EQ(f.platform.popup_menu(popup, {7, 8}), 0u) << "nor one that is not there";
    EXPECT_EQ(f.platform.popup_menu(popup, {7, 8}), 0u);
    f.platform.run_until_idle();
    EXPECT_EQ(f.proc.log, (Log{"Command 250"}));
    // The record leaves out the separator but keeps the greyed entry, so a test can check what was
    // offered as well as what could be chosen.
    EXPECT_EQ(f.platform.popups[0].ids, (std::vector<uint32_t>{250, 251}));
}

// Arguments are kept as separate strings, so the space in the path does not split it. An empty
// list fails with 0 but is still recorded, which is why two entries are expected.
TEST(Dialogs, SpawnRecordsTheArgumentList)
{
    HeadlessPlatform platform;
    EXPECT_EQ(platform.spawn({"xdg-open", "/tmp/a b.png"}, "/tmp"), 1);
    EXPECT_EQ(platform.spawn({}, ""), 0);
    ASSERT_EQ(platform.spawned.size(), 2u);
    EXPECT_EQ(platform.spawned[0].argv, (std::vector<std::string>{"xdg-open", "/tmp/a b.png"}));
    EXPECT_EQ(platform.spawned[0].dir, "/tmp");
}
