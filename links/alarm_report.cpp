// alarm.txt: the report of cutter-compensation interferences.
#include "links/alarm_report.h"

#include "core/lang.h"
#include "core/textio.h"
#include "platform/numtext.h"

namespace {

void lost(AlarmReport& r)
{
    if (r.failed) return;  // told once per run
    r.failed = 1;
    if (r.warn) r.warn->message_box("Write Error: " + r.path, "Disk Over?");
}

bool put(AlarmReport& r, std::string_view text)
{
    if (!r.file) return false;
    if (std::fwrite(text.data(), 1, text.size(), r.file) == text.size() && !std::ferror(r.file)) return true;
    lost(r);
    return false;
}

}  // namespace

void AlarmReport::nc_report_offset_interference(double d, int32_t line, std::string_view text)
{
    if (!file) {
        if (createFailed || path.empty()) return;
        file = txt_open_output_file(false, path, "", nullptr);
        if (!file) {
            createFailed = 1;
            failed = 1;
            if (warn) warn->message_box(ui_text("書き込み保護されています", "Write protect"), path);
            return;
        }
        if (!put(*this, "<<< ALARM INFORMATION >>>\n--------------")) return;
    }
    put(*this, num_format("\nINTERFERENCE IN RADIUS(%.3f) OFFSET\n", d) + num_format("%d:", line) + std::string(text));
}

void out_alarm_report_new_run(AlarmReport& r)
{
    r.createFailed = 0;
    r.failed = 0;
}

void out_flush_alarm_report(AlarmReport& r)
{
    if (r.file && (std::fflush(r.file) != 0 || std::ferror(r.file))) lost(r);
}
