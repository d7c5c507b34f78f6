// The bilingual alarm and message table: the alarms that stop a run shown as a topmost box
// under the main window or, in unattended runs, appended to the log; and the question asked
// before a slow full-detail redraw.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>

#include "core/host.h"
#include "core/textio.h"

// 1 to 10 check alarms of the cutting simulation, 101 to 116 the NC alarms (100 + the
// interpreter's alarm 1 to 15 or the run's 16; 108 a line longer than the interpreter takes, 109
// to 112 a subprogram call that cannot be made, 113 a cycle repeat count above 9999, 114 a NURBS
// curve that cannot be used, 115 a number longer than the interpreter reads, 116 a tool change to
// a slot the tool table does not define). Any other code shows nothing.
using AlarmCode = int32_t;

// The values an alarm reads at the moment it is shown.
struct AlarmInputs {
    int32_t nc_line_count = 0;       // physical line count of the NC program
    int32_t g00Mode = 0;             // G00MODE of the controller definition; 9 UNKNOWN
    int32_t rapid_axis_only = 0;     // the current rapid runs along the tool axis alone
    int32_t overload_cut_class = 0;  // 1 vertical, 2 up, 3 down cut; anything else general
    double spindleLow = 0;           // lowest allowed speed of SPINDLE CHECK
    double spindleSpeed = 0;         // programmed spindle speed
    int32_t checkColumn = 0;         // 1-based column the NC line check stopped at
    char checkChar = 0;              // the character it found there
    char startChar = ' ';            // start code of the controller definition
    std::string subprogramName;      // codes 109 and 112: the subprogram named by the call
    int32_t nurbsFault = 0;          // code 114: what is wrong with the curve (NurbsFault)
    int32_t nurbsLine = 0;           // code 114: the line it was found on
    int32_t missingTool = 0;         // code 116: the tool number asked for
};

// Where messages go.
struct MessageNotifier {
    virtual ~MessageNotifier() = default;
    // A topmost box with one OK button, owned by the main window.
    virtual void message_box(std::string_view text, std::string_view caption) = 0;
    // A topmost Yes/No question with the question icon; true when answered Yes.
    virtual bool question_yes_no(std::string_view text, std::string_view caption) = 0;
    // Text appended to the open log, as it stands.
    virtual void log_append(std::string_view text) = 0;
};

// The program's notifier: boxes and questions through the main window, log text into the log
// the caller opened (nothing when it is closed).
struct HostNotifier : MessageNotifier {
    MessageHost& window;
    LogState& log;
    HostNotifier(MessageHost& w, LogState& l) : window(w), log(l) {}
    void message_box(std::string_view text, std::string_view caption) override { window.message_box(text, caption); }
    bool question_yes_no(std::string_view text, std::string_view caption) override
    {
        return window.question_yes_no(text, caption);
    }
    void log_append(std::string_view text) override { txt_log_append(log, text); }
};

// logFlag 0: a box with `text` (the NC program, followed by "(line count)" once a line was read)
// under the message of the interface language as its caption. Otherwise the log receives "(" + line count + ") - " and the message, without a line end.
void msg_show_or_log(MessageNotifier& out, int logFlag, std::string_view text, std::string_view english,
                     std::string_view japanese, int32_t ncLineCount);

// Shows the message of an alarm code as msg_show_or_log does (code 103 words the box and the
// log differently). Unknown codes show nothing.
void msg_show_alarm(MessageNotifier& out, int logFlag, std::string_view text, AlarmCode code, const AlarmInputs& in);

// Whether to redraw in full detail now that the display is thinned out, by DISPLAY GUIDANCE:
// 2 (DETAIL) yes, 1 (YES) asks, anything else no. Returns 1 or 0.
int msg_ask_detail_display(MessageNotifier& out, int32_t displayGuidance);
