// Dialogs on the platform: the view model of a template in either language, the headless host
// that plays a script into the dialog's logic and records what it showed, and the modal rule:
// while a dialog is open, posted messages and the main window's input wait, timers tick. A
// modeless dialog waits for nothing: the window works while it is shown.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/platform/window_test_util.h"

using Log = std::vector<std::string>;
using H = HeadlessPlatform;

namespace {

// The order matters as well as the identifiers: tests reach some controls by position, such as
// controls[0] for the frame, closed[2] for field 11 and closed[6] for check box 30. A new row
// belongs at the end, or those indexes must move with it. A nullptr in the English column means
// the first text serves both languages.
constexpr DialogControl kControls[] = {
    {kCtlNoId, ControlKind::Group, "枠", "Frame", 2, 2, 80, 40},
    {10, ControlKind::Static, "名前", "Name", 4, 4, 30, 10},
    {11, ControlKind::Field, "", nullptr, 36, 4, 40, 12},
    {12, ControlKind::Field, "", nullptr, 36, 20, 40, 12, CtlReadOnly},
    {20, ControlKind::Radio, "左", "Left", 4, 30, 30, 10},
    {21, ControlKind::Radio, "右", "Right", 40, 30, 30, 10},
    {30, ControlKind::CheckBox, "/ or /1", nullptr, 4, 44, 40, 10},
    {40, ControlKind::Scroll, "", nullptr, 80, 4, 10, 30},
    {50, ControlKind::Swatch, "", nullptr, 80, 40, 10, 10},
    {60, ControlKind::Button, "実行", "Run", 4, 60, 40, 14},
    {70, ControlKind::Tabs, "", nullptr, 96, 4, 40, 14},
    {kIdOk, ControlKind::Button, "OK", nullptr, 50, 60, 40, 14, CtlDefault},
    {kIdCancel, ControlKind::Button, "キャンセル", "Cancel", 95, 60, 40, 14},
};
// Scripts name this dialog by its number 901, and the records are expected to carry the same
// number.
constexpr DialogTemplate kTemplate{901, "試験", "Trial", 140, 80, kControls};

// Writes every event down; ends on OK with 7 unless OK is refused, on Cancel with 0, and on a
// click of button 60 with 60.
struct Recorder : DialogLogic {
    // One line per event, the kind's name and the control's identifier, with the text or tab index
    // added where the event has one. Tests compare the whole list, so an extra event fails them as
    // surely as a missing one.
    std::vector<std::string> events;
    bool refuse_ok = false;
    void init(DialogView&) override {}
    int on_event(DialogView& view, const DialogEvent& e) override
    {
        // Indexed by the numeric value of DialogEventKind, so the names must stay in the enum's
        // order; a kind added in the middle there needs its name at the same place here.
        static const char* kNames[] = {"Clicked", "Changed", "LineUp",    "LineDown", "Ok",
                                       "Cancel",  "Timer",   "Tab", "FocusLost", "Mouse"};
        std::string line = std::string(kNames[int(e.kind)]) + " " + std::to_string(e.id);
        // The text is read from the view, not from the event, so the line also proves that the
        // typed text was in the view before the logic heard of the change.
        if (e.kind == DialogEventKind::Changed) line += " " + view.text(e.id);
        if (e.kind == DialogEventKind::Tab) line += " " + std::to_string(view.selected(e.id));
        events.push_back(line);
        // A value other than kDialogGoOn ends the dialog and becomes its result. The event is
        // already written down by then, so a refused OK still shows in the list.
        if (e.kind == DialogEventKind::Ok) return refuse_ok ? kDialogGoOn : 7;
        if (e.kind == DialogEventKind::Cancel) return 0;
        if (e.kind == DialogEventKind::Clicked && e.id == 60) return 60;
        // The logic flips the box itself. The tests start with it unchecked and expect it checked
        // after one click, which would fail if the host flipped it as well.
        if (e.kind == DialogEventKind::Clicked && e.id == 30) view.set_checked(30, !view.checked(30));
        return kDialogGoOn;
    }
};

}  // namespace

TEST(DialogView, TextsByLanguageAndStateByIdentifier)
{
    DialogView ja(kTemplate, false), en(kTemplate, true);
    EXPECT_EQ(ja.caption, "試験");
    EXPECT_EQ(en.caption, "Trial");
    EXPECT_EQ(ja.text(10), "名前");
    EXPECT_EQ(en.text(10), "Name");
    EXPECT_EQ(en.text(30), "/ or /1") << "no English twin: the template text stays";
    EXPECT_EQ(en.controls[0].text, "Frame") << "controls without an identifier get their texts too";
    ASSERT_EQ(en.controls.size(), std::size(kControls));

    EXPECT_EQ(en.find(kCtlNoId), nullptr) << "a control without an identifier cannot be addressed";
    EXPECT_EQ(en.find(99), nullptr);
    // Setters on an unknown identifier do nothing and add no control: the getters below still
    // answer with an empty text and false.
    en.set_text(99, "x");
    en.set_checked(99, true);
    EXPECT_EQ(en.text(99), "");
    EXPECT_FALSE(en.checked(99));
    EXPECT_FALSE(en.enabled(99));

    EXPECT_TRUE(en.enabled(11));
    EXPECT_TRUE(en.visible(11));
    en.set_enabled(11, false);
    en.set_visible(12, false);
    en.set_colour(50, 0xFF123456u);
    EXPECT_FALSE(en.enabled(11));
    EXPECT_FALSE(en.visible(12));
    // The top byte of the colour is dropped: 0xFF123456 is kept as 0x123456.
    EXPECT_EQ(en.find(50)->colour, 0x123456u);

    // The caller names the group; check_radio checks the given member and clears the others in the
    // list. Going to 21 and back to 20 shows the clearing in both directions.
    const int32_t group[] = {20, 21};
    en.check_radio(group, 21);
    EXPECT_FALSE(en.checked(20));
    EXPECT_TRUE(en.checked(21));
    en.check_radio(group, 20);
    EXPECT_TRUE(en.checked(20));
    EXPECT_FALSE(en.checked(21));
}

// The script's steps reach the logic as events in order; a step a user could not do is not done.
TEST(HeadlessDialogs, ScriptStepsBecomeEventsAndImpossibleStepsAreRefused)
{
    // The steps are played in order, then ok chooses the ending: OK when true, Cancel when false.
    // The field refused counts the steps that were not possible, and a timer_ms of 0 means the
    // dialog has no timer, so a tick is refused too.
    struct Case {
        const char* name;
        std::vector<H::DialogStep> steps;
        bool ok;
        std::function<void(DialogView&)> prepare;
        Log want;
        int result;
        int refused;
        uint32_t timer_ms = 0;
    };
    // Two items make 0 and 1 the valid tab indexes, so the second case has both 2 and -1 refused.
    auto two_tabs = [](DialogView& v) { v.set_items(70, {"1", "11"}); };
    // Steps left over once the logic has ended the dialog are neither played nor counted as
    // refused: after a click on OK or on button 60, the click on 30 leaves no event and the count
    // stays 0.
    const Case cases[] = {
        {"a tab chosen, a field left, a tick of the timer",
         {H::tab(70, 1), H::leave(11), H::tick()}, true, two_tabs, {"Tab 70 1", "FocusLost 11", "Timer 0", "Ok 1"}, 7, 0, 100},
        {"no such tab, a tab strip left, no timer",
         {H::tab(70, 2), H::tab(70, -1), H::leave(70), H::tab(11, 0), H::tick()}, true, two_tabs, {"Ok 1"}, 7, 5},
        {"typed, clicked, scrolled, then OK",
         {H::type(11, "12.5"), H::click(30), H::line_up(40), H::line_down(40), H::click(50)}, true, {},
         {"Changed 11 12.5", "Clicked 30", "LineUp 40", "LineDown 40", "Clicked 50", "Ok 1"}, 7, 0},
        {"Cancel after the steps", {H::click(20)}, false, {}, {"Clicked 20", "Cancel 2"}, 0, 0},
        {"a click on button 1 is OK", {H::click(kIdOk), H::click(30)}, false, {}, {"Ok 1"}, 7, 0},
        {"a click on button 2 is Cancel", {H::click(kIdCancel)}, true, {}, {"Cancel 2"}, 0, 0},
        {"a button that ends the dialog", {H::click(60), H::click(30)}, true, {}, {"Clicked 60"}, 60, 0},
        {"read-only, disabled, hidden, missing, wrong kind",
         {H::type(12, "x"), H::type(11, "y"), H::click(30), H::click(99), H::line_up(11), H::type(30, "z"),
          H::click(kCtlNoId)},
         true,
         [](DialogView& v) {
             // Field 11 is disabled and box 30 hidden before the dialog opens, so the steps on
             // them are refused. With the read-only field, the missing identifier, the wrong kind
             // and the control without an identifier, all seven steps fail and only the closing OK
             // reaches the logic.
             v.set_enabled(11, false);
             v.set_visible(30, false);
         },
         {"Ok 1"}, 7, 7},
    };
    for (const Case& c : cases) {
        // A new platform for each case keeps scripts and records apart, so dialogs[0] below is
        // this case's dialog.
        HeadlessPlatform platform;
        DialogView view(kTemplate, true);
        if (c.prepare) c.prepare(view);
        Recorder logic;
        view.timer_ms = c.timer_ms;
        platform.dialog_scripts.push_back({901, c.steps, c.ok});
        EXPECT_EQ(platform.dialog_run(view, logic), c.result) << c.name;
        EXPECT_EQ(logic.events, c.want) << c.name;
        ASSERT_EQ(platform.dialogs.size(), 1u);
        EXPECT_EQ(platform.dialogs[0].refused, c.refused) << c.name;
        EXPECT_EQ(platform.dialogs[0].result, c.result) << c.name;
        // The modal depth must be back at 0 however the dialog ended, or the queue would go on
        // waiting.
        EXPECT_EQ(platform.modal_depth(), 0);
    }
}

TEST(HeadlessDialogs, RecordsWhatTheDialogShowedAndHowItClosed)
{
    HeadlessPlatform platform;
    DialogView view(kTemplate, false);
    view.set_text(11, "5.00");
    view.set_enabled(60, false);
    Recorder logic;
    // A script numbered 0 is not tied to one dialog; here it answers dialog 901.
    platform.dialog_scripts.push_back({0, {H::type(11, "7.5"), H::click(30)}, true});
    platform.dialog_run(view, logic);
    const H::DialogRecord& r = platform.dialogs.at(0);
    EXPECT_EQ(r.dialog, 901);
    EXPECT_EQ(r.caption, "試験");
    EXPECT_EQ(r.shown(10).text, "名前");
    // What was shown is a snapshot from before the steps: field 11 still reads 5.00 here, while
    // the closed state further down holds the typed 7.5.
    EXPECT_EQ(r.shown(11).text, "5.00");
    EXPECT_FALSE(r.shown(60).enabled);
    EXPECT_FALSE(r.shown(30).checked);
    ASSERT_EQ(r.closed.size(), std::size(kControls));
    // The closed state is a list in template order, not looked up by identifier: index 2 is field
    // 11 and index 6 is check box 30.
    EXPECT_EQ(r.closed[2].text, "7.5");
    EXPECT_TRUE(r.closed[6].checked);
}

// Without a script, or with one for another dialog, the dialog is cancelled; a logic that
// refuses OK is closed by Cancel as the close box would.
TEST(HeadlessDialogs, UnscriptedDialogsAreCancelled)
{
    HeadlessPlatform platform;
    DialogView view(kTemplate, true);
    Recorder logic;
    EXPECT_EQ(platform.dialog_run(view, logic), 0);
    EXPECT_EQ(logic.events, (Log{"Cancel 2"}));

    platform.dialog_scripts.push_back({555, {H::click(60)}, true});
    Recorder other;
    EXPECT_EQ(platform.dialog_run(view, other), 0);
    EXPECT_EQ(other.events, (Log{"Cancel 2"})) << "a script for dialog 555 does not answer dialog 901";
    // The script that did not match is used up all the same, so it cannot answer a later dialog.
    EXPECT_TRUE(platform.dialog_scripts.empty());

    platform.dialog_scripts.push_back({901, {}, true});
    Recorder refusing;
    // The script asks for OK, the logic goes on, and the host then sends Cancel, so the run still
    // ends, with result 0.
    refusing.refuse_ok = true;
    EXPECT_EQ(platform.dialog_run(view, refusing), 0);
    EXPECT_EQ(refusing.events, (Log{"Ok 1", "Cancel 2"}));
}

TEST(HeadlessDialogs, FileDialogsAnswerInOrderAndRecordTheRequest)
{
    HeadlessPlatform platform;
    FileDialogRequest request;
    request.title = "DMF";
    request.filters = {{"MODEL(*.DMF;*.STL)", "*.DMF;*.STL"}};
    request.folder = "/w/";
    platform.file_answers.push_back({false, "/w/a.dmf", 1});
    platform.file_answers.push_back({true, "", 0});
    platform.file_answers.push_back({false, "", 1});  // no path: nothing was chosen
    // Marker values that no answer contains, so a call that wrongly writes to the result is
    // noticed.
    FileDialogResult result{"unchanged", 9};
    EXPECT_EQ(platform.file_dialog(request, result), 1);
    EXPECT_EQ(result.path, "/w/a.dmf");
    EXPECT_EQ(result.filter, 1);
    // The first call overwrote the markers; they are put back so that the three cancelled calls
    // can be shown to leave the result alone.
    result = {"unchanged", 9};
    EXPECT_EQ(platform.file_dialog(request, result), 0);
    EXPECT_EQ(platform.file_dialog(request, result), 0);
    EXPECT_EQ(platform.file_dialog(request, result), 0) << "no answer left: cancelled";
    EXPECT_EQ(result.path, "unchanged");
    EXPECT_EQ(result.filter, 9);
    // Each request is recorded, the one that found no answer included: three answers, four
    // records.
    ASSERT_EQ(platform.file_dialogs.size(), 4u);
    EXPECT_EQ(platform.file_dialogs[0].request.title, "DMF");
    EXPECT_EQ(platform.file_dialogs[0].request.folder, "/w/");
    EXPECT_EQ(platform.file_dialogs[0].result, 1);
    EXPECT_EQ(platform.file_dialogs[1].result, 0);
}

// While a dialog is open the queue waits and the main window's input goes only into the key
// table; timers tick. Once it has closed, the queue is delivered.
TEST(ModalRule, PostedMessagesAndInputWaitForTheDialogTimersTick)
{
    WindowFixture f;
    f.platform.timer_set(3, 100);
    Log inside;
    bool key_seen = false;
    int depth = 0;
    f.platform.dialog_scripts.push_back({0,
                                         {H::during([&] {
                                             depth = f.platform.modal_depth();
                                             f.platform.post_command(122);
                                             f.platform.user_input(msg_key(MsgKind::KeyDown, 'A', 'A'));
                                             // 250 ms with a period of 100 ms gives two ticks, at
                                             // 100 and 200.
                                             f.platform.advance(250);
                                             f.platform.run_until_idle();
                                             key_seen = f.platform.key_is_down('A');
                                             // A copy is taken here because the window's log goes
                                             // on growing after the dialog has closed.
                                             inside = f.proc.log;
                                         })},
                                         true});
    DialogView view(kTemplate, true);
    Recorder logic;
    EXPECT_EQ(f.platform.dialog_run(view, logic), 7);
    EXPECT_EQ(depth, 1);
    EXPECT_EQ(inside, (Log{"Timer 3", "Timer 3"})) << "only the ticks reached the window";
    EXPECT_TRUE(key_seen) << "the key table still sees the keys";
    EXPECT_EQ(f.platform.modal_depth(), 0);
    f.platform.run_until_idle();
    // The first two entries are the timer ticks, so since(2) starts after them. The key is absent
    // for good: it was not queued for later, unlike the command.
    EXPECT_EQ(f.proc.since(2), (Log{"Command 122"})) << "the key went to the dialog, the command waited";
}

TEST(ModalRule, AClosedWindowWaitsForTheDialog)
{
    WindowFixture f;
    bool alive_inside = false;
    f.platform.dialog_scripts.push_back({0,
                                         {H::during([&] {
                                             f.platform.user_close();
                                             // Asked straight after the close request, while the
                                             // dialog is still open: the window must outlive the
                                             // dialog.
                                             alive_inside = f.platform.window_exists();
                                         })},
                                         false});
    DialogView view(kTemplate, true);
    Recorder logic;
    f.platform.dialog_run(view, logic);
    EXPECT_TRUE(alive_inside);
    // No run_until_idle comes before this check, so the postponed close is expected to be finished
    // by the time dialog_run returns.
    EXPECT_EQ(f.proc.log, (Log{"CloseWaiting", "Close", "Destroy"}))
        << "told that the close waits, the close came once the dialog had gone";
    EXPECT_FALSE(f.platform.window_exists());
}

TEST(ModalRule, TheQueueIsDeliveredAfterTheDialogInItsOrder)
{
    WindowFixture f;
    f.platform.post_command(1);
    // The dialog is opened by a command handler, as the program opens it.
    f.proc.handle = [&](const Msg& m) {
        // Other commands return false, so commands 2 and 3 do not open a dialog of their own.
        if (m.kind != MsgKind::Command || m.id != 1) return false;
        f.platform.dialog_scripts.push_back({0, {H::during([&] {
                                                     f.platform.post_command(2);
                                                     f.platform.post_command(3);
                                                     // Time passing inside the dialog must not release
                                                     // the two commands; no timer is set, so nothing else
                                                     // is logged either.
                                                     f.platform.advance(5000);
                                                 })},
                                             false});
        DialogView view(kTemplate, false);
        Recorder logic;
        f.platform.dialog_run(view, logic);
        // This marker in the window's log divides what came during the dialog from what came after
        // it.
        f.proc.log.push_back("dialog closed");
        return true;
    };
    // The dialog opens inside this call, while command 1 is being handled; the same call delivers
    // 2 and 3 once the handler has returned.
    f.platform.run_until_idle();
    EXPECT_EQ(f.proc.log, (Log{"Command 1", "dialog closed", "Command 2", "Command 3"}));
}

// A modeless dialog is not modal: the queue and the main window's input go on while it is shown;
// the user's actions reach its logic until the logic ends it, which hides it; it exists until it
// is closed, and goes with the main window.
TEST(ModelessDialogs, TheWindowWorksWhileOneIsShownAndItsLogicEndsIt)
{
    WindowFixture f;
    DialogView view(kTemplate, true);
    Recorder logic;
    const int32_t id = f.platform.modeless_open(view, logic);
    ASSERT_GT(id, 0);
    EXPECT_FALSE(f.platform.modeless_visible(id)) << "made hidden";
    // The refused click leaves no trace: no Clicked 21 appears in the events compared below.
    EXPECT_FALSE(f.platform.user_modeless(id, H::click(21))) << "a hidden dialog takes no action";
    f.platform.modeless_move(id, {30, 40});
    f.platform.modeless_show(id, true);
    EXPECT_EQ(f.platform.modal_depth(), 0);
    ASSERT_NE(f.platform.modeless_record(id), nullptr);
    EXPECT_EQ(f.platform.modeless_record(id)->dialog, 901);
    EXPECT_EQ(f.platform.modeless_record(id)->at, (Point{30, 40}));

    f.platform.post_command(5);
    f.platform.user_input(msg_key(MsgKind::KeyDown, 'A', 'A'));
    f.platform.run_until_idle();
    // The key is expected ahead of the command although the command was posted first; 65 is the
    // code of 'A'.
    EXPECT_EQ(f.proc.log, (Log{"KeyDown 65", "Command 5"})) << "nothing waits for a modeless dialog";

    // Opening and showing may have synced already, so the checks count from here.
    const int syncs = f.platform.modeless_record(id)->syncs;
    EXPECT_TRUE(f.platform.user_modeless(id, H::type(11, "abc")));
    EXPECT_FALSE(f.platform.user_modeless(id, H::type(12, "x"))) << "read-only";
    EXPECT_TRUE(f.platform.user_modeless(id, H::button_on_dialog()));
    EXPECT_TRUE(f.platform.user_modeless(id, H::click(30)));
    EXPECT_TRUE(view.checked(30));
    // Three actions were accepted (the typing, the mouse button, the click on 30), hence 3; the
    // refused typing into field 12 adds nothing.
    EXPECT_EQ(f.platform.modeless_record(id)->syncs, syncs + 3) << "the view is shown again after each action";
    EXPECT_TRUE(f.platform.modeless_visible(id));
    f.platform.modeless_update(id);
    EXPECT_EQ(f.platform.modeless_record(id)->syncs, syncs + 4);

    // The logic answers 60, which is not kDialogGoOn, and that ends the dialog.
    EXPECT_TRUE(f.platform.user_modeless(id, H::click(60)));
    EXPECT_FALSE(f.platform.modeless_visible(id)) << "the logic ended it";
    EXPECT_TRUE(f.platform.modeless_exists(id));
    // Hidden again, it takes no action, so no Ok event follows Clicked 60 in the list.
    EXPECT_FALSE(f.platform.user_modeless(id, H::click(kIdOk)));
    EXPECT_EQ(logic.events, (std::vector<std::string>{"Changed 11 abc", "Mouse 0", "Clicked 30", "Clicked 60"}));

    f.platform.modeless_close(id);
    EXPECT_FALSE(f.platform.modeless_exists(id));
    // The record outlives the dialog and only its exists flag changes, whereas the view is no
    // longer handed out.
    EXPECT_FALSE(f.platform.modeless_record(id)->exists);
    EXPECT_EQ(f.platform.modeless_view(id), nullptr);

    // One left open goes with the main window.
    DialogView other(kTemplate, false);
    Recorder other_logic;
    const int32_t second = f.platform.modeless_open(other, other_logic);
    // The first identifier is not given out again after its close, so an old one cannot mean the
    // new dialog.
    ASSERT_GT(second, id);
    f.platform.modeless_show(second, true);
    f.platform.window_destroy();
    EXPECT_FALSE(f.platform.modeless_exists(second));
    EXPECT_FALSE(f.platform.modeless_record(second)->exists);
    EXPECT_TRUE(other_logic.events.empty()) << "a close sends the logic nothing";
    // 0 is the answer for a dialog that could not be made, which is why real identifiers are
    // expected to be above 0.
    EXPECT_EQ(f.platform.modeless_open(other, other_logic), 0) << "no main window";
}
