// alarm.txt: the report of cutter-compensation interferences.
#include "links/alarm_report.h"

#include "core/textio.h"
#include "platform/numtext.h"

// Writes one entry per interference, opening the file with its head on the first event; an empty
// path writes nothing, and a failed creation is told once and then silences later calls.
void AlarmReport::nc_report_offset_interference(double d, int32_t line, std::string_view text)
{
    if (!file) {
        if (createFailed || path.empty()) return;
        file = txt_open_output_file(false, path, "", nullptr);
        if (!file) {
            createFailed = 1;
            report_cannot_create(errors, path);
            return;
        }
        if (!txt_write_output(file, "<<< ALARM INFORMATION >>>\n--------------")) {
            report_write_failed(errors, path);
            return;
        }
    }
    // The text is appended, not used as a format, so percent signs in it stay as they are.
    const std::string entry =
        num_format("\nINTERFERENCE IN RADIUS(%.3f) OFFSET\n", d) + num_format("%d:", line) + std::string(text);
    if (!txt_write_output(file, entry)) report_write_failed(errors, path);
}
