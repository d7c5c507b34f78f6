// The stop decision and the interference reports.
#include "links/interference_report.h"

#include <sys/stat.h>

#include "core/lang.h"
#include "core/textio.h"
#include "platform/numtext.h"

namespace {

const char* const kFlagWords[kFlagCount] = {"RAPID(G00)", "ARBOR",       "OVER LENGTH", "OVER CHIP",   "TAPER",
                                            "TOO FAST",   "ATTATCHMENT", "SPINDLE",     "LOW SPINDLE", "OVER SPINDLE"};

const std::string& open_path(const InterferenceReport& r)
{
    return r.mode == 2 ? r.paths.interference2 : r.paths.interference;
}

// A write to the open report; a lost line is told once per run.
void put(InterferenceReport& r, std::string_view text)
{
    if (!r.file) return;
    if (!txt_write_output(r.file, text)) report_write_failed(r.errors, open_path(r));
}

std::string line_ref(const ReportLine& line, bool leadingNewline)
{
    std::string s = leadingNewline ? "\n" : "";
    if (line.depth > 0)
        s += line.subName + ":" + num_format("%d", line.subLine) + ":";
    else
        s += num_format("%d", line.lineCount) + ":";
    return s + line.text;
}

// Creates a report, rewritten. A report that cannot be created is told once per run and not
// tried again in it.
FILE* create_report(InterferenceReport& r, const std::string& path)
{
    if (r.createFailed) return nullptr;
    FILE* f = path.empty() ? nullptr : txt_open_output_file(false, path, "", nullptr);
    if (!f) {
        r.createFailed = 1;
        report_cannot_create(r.errors, path);
    }
    return f;
}

bool pause_condition(const CheckModes& k, const StepConditions& c)
{
    return (k.interference == 2 && (c.rapid || c.tooFast)) ||
           (k.holder == 4 && (c.holder || c.taper || c.attachment)) || (k.fluteLength == 3 && c.overLength) ||
           (k.chipWidth == 3 && c.overChip) ||
           (k.spindle == 2 && (c.spindleStop || c.lowSpindle || c.overSpindle));
}

}  // namespace

StepConditions msg_step_conditions(const StampResult& s, const StepMove& m, const CheckModes& k, const Settings& st)
{
    StepConditions c;
    c.rapid = m.motion == 0;
    c.tooFast = m.motion != 0 && m.feed >= k.rapidFeedThreshold;
    c.holder = s.hitArbor != 0;
    c.taper = s.hitTaper != 0;
    c.attachment = s.hitAttachment != 0;
    c.overLength = s.hitLength != 0;
    c.overChip = s.hitBottom != 0;
    c.spindleStop = s.cut && m.spindle == 0;
    const bool ranged = s.cut && st.define.spindle_range_given && m.spindle == 1;
    c.lowSpindle = ranged && m.spindleSpeed < st.define.spindle_low;
    c.overSpindle = ranged && m.spindleSpeed > st.define.spindle_high;
    return c;
}

int msg_abort_condition_present(const CheckModes& k, const StepConditions& c)
{
    return (k.interference == 1 && (c.rapid || c.tooFast)) ||
           (k.holder == 3 && (c.taper || c.attachment || c.holder)) || (k.fluteLength == 2 && c.overLength) ||
           (k.chipWidth == 2 && c.overChip) ||
           (k.spindle == 1 && (c.spindleStop || c.lowSpindle || c.overSpindle));
}

int msg_pause_mode_present(const CheckModes& k)
{
    return k.interference == 2 || k.holder == 4 || k.fluteLength == 3 || k.chipWidth == 3 || k.spindle == 2;
}

int msg_evaluate_stop_checks(InterferenceReport& r, const CheckModes& k, const StepConditions& c)
{
    if (!msg_pause_mode_present(k)) return 1;
    bool set = false;
    auto mark = [&](InterferenceFlag f) {
        r.InterferenceFlags[f] = 1;
        if (r.interference == 0) r.interference = 1;
        set = true;
    };
    if (k.holder == 4) {
        if (c.taper) mark(kFlagTaper);
        else if (c.attachment) mark(kFlagAttachment);
        else if (c.holder) mark(kFlagHolder);
    }
    if (k.fluteLength == 3 && c.overLength) mark(kFlagOverLength);
    if (k.chipWidth == 3 && c.overChip) mark(kFlagOverChip);
    if (k.spindle == 2) {
        if (c.spindleStop) mark(kFlagSpindleStop);
        else if (c.lowSpindle) mark(kFlagLowSpindle);
        else if (c.overSpindle) mark(kFlagOverSpindle);
    }
    if (k.interference == 2) {
        if (c.rapid) mark(kFlagRapid);
        else if (c.tooFast) mark(kFlagTooFast);
    }
    return (msg_abort_condition_present(k, c) || !set) ? 1 : 0;
}

int out_open_interference2_report(InterferenceReport& r, const CheckModes& k, const StepConditions& c)
{
    if (r.file || !pause_condition(k, c)) return 0;
    const std::string& path = r.paths.interference2;
    struct stat st{};
    // Only a file turns mode 2 on: a folder of that name is no report.
    if (path.empty() || stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) {
        r.mode = 1;
        return 0;
    }
    r.mode = 2;
    r.lastLine = 0;
    r.lastSub.clear();
    r.file = create_report(r, path);
    put(r, "<<< INTERFERENCE2 INFORMATION >>>\n--------------");
    return r.file ? 1 : 0;
}

void out_write_interference2_line(InterferenceReport& r, const CheckModes& k, const StepConditions& c,
                                  const ReportLine& line)
{
    if (r.mode != 2 || !r.file) return;
    const int32_t current = line.depth > 0 ? line.subLine : line.lineCount;
    const std::string sub = line.depth > 0 ? line.subName : std::string();
    if (current != r.lastLine || sub != r.lastSub) {
        put(r, line_ref(line, true));
        r.lastLine = current;
        r.lastSub = sub;
    }
    std::string words;
    auto add = [&](const char* w) {
        if (!words.empty()) words += "+";
        words += w;
    };
    if (k.interference == 2 && c.rapid) add("RAPID(G00)");
    else if (k.interference == 2 && c.tooFast) add("TOO FAST");
    if (k.fluteLength == 3 && c.overLength) add("LENGTH");
    if (k.chipWidth == 3 && c.overChip) add("CHIP");
    if (k.holder == 4) {
        if (c.taper) add("TAPER");
        else if (c.attachment) add("ATTATCHMENT");
        else if (c.holder) add("ARBOR");
    }
    if (k.spindle == 2) {
        if (c.spindleStop) add("SPINDLE");
        else if (c.lowSpindle) add("LOW SPINDLE");
        else if (c.overSpindle) add("OVER SPINDLE");
    }
    put(r, words + ":");
}

void out_write_interference_step(InterferenceReport& r, int32_t step, int32_t steps, const double p[3])
{
    put(r, num_format("%d/%d:X%fY%fZ%f\n", step, steps, p[0], p[1], p[2]));
}

void out_write_interference_line(InterferenceReport& r, const ReportLine& line, int32_t& cutState, bool batch,
                                 bool soundOn, ReportSideEffects& fx)
{
    if (r.mode == 1) {
        if (!r.file) {
            r.file = create_report(r, r.paths.interference);
            put(r, "<<< INTERFERENCE INFORMATION >>>\n--------------");
        }
        std::string words;
        for (int i = 0; i < kFlagCount; ++i) {
            if (!r.InterferenceFlags[i]) continue;
            if (!words.empty()) words += " + ";
            words += kFlagWords[i];
        }
        put(r, "\n" + words + "\n" + line_ref(line, false));
    }
    cutState = 0;
    r.InterferenceFlags.fill(0);
    if (!batch) fx.repaint_tool_window();
    if (soundOn) fx.play_system_hand();
    r.interference = 2;
}

void msg_close_interference_report(InterferenceReport& r, const ReportLine& line, int32_t& cutState, bool batch,
                                   bool soundOn, bool keepReportsClosed, ReportSideEffects& fx, FileOpener& opener)
{
    if (r.interference == 1) out_write_interference_line(r, line, cutState, batch, soundOn, fx);
    r.interference = 0;
    r.InterferenceFlags.fill(0);
    r.createFailed = 0;
    if (!r.file) return;
    const std::string path = open_path(r);
    if (!txt_close_output_file(r.file)) report_write_failed(r.errors, path);
    sim_open_with_associated_program(opener, path, batch, keepReportsClosed);
}

void msg_close_alarm_report(int32_t& offsetAlarm, FILE*& alarmFile, const std::string& alarmPath, bool batch,
                            bool openWanted, FileOpener& opener, ReportErrors* errors)
{
    offsetAlarm = 0;
    if (!alarmFile) return;
    if (!txt_close_output_file(alarmFile)) report_write_failed(errors, alarmPath);
    if (openWanted) sim_open_with_associated_program(opener, alarmPath, batch, false);
}
