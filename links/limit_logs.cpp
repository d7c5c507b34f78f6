// The load-limit logs.
#include "links/limit_logs.h"

#include "core/lang.h"
#include "core/textio.h"
#include "platform/numtext.h"

namespace {

const std::string& log_path(const LimitLog& log) { return log.kind == 2 ? log.paths.limitsp : log.paths.limitp; }

// A write to the open log; a lost line is told once per run.
void put(LimitLog& log, const std::string& text)
{
    if (!log.file) return;
    if (!txt_write_output(log.file, text)) report_write_failed(log.errors, log_path(log));
}

// Closes the open log; a failed close is told.
void close_log(LimitLog& log)
{
    if (log.file && !txt_close_output_file(log.file)) report_write_failed(log.errors, log_path(log));
}

}  // namespace

int out_open_limit_report(LimitLog& log, int32_t limitKind)
{
    if (limitKind != 11 && limitKind != 12) return 0;
    close_log(log);
    const std::string& path = limitKind == 11 ? log.paths.limitp : log.paths.limitsp;
    log.file = path.empty() ? nullptr : txt_open_output_file(false, path, "", nullptr);
    log.lines = 0;
    log.kind = limitKind == 11 ? 1 : 2;
    if (!log.file) {
        // Told once per run, however often the run asks for the log.
        report_cannot_create(log.errors, path);
        log.createFailed = 1;
        return 0;
    }
    return 1;
}

void out_limit_log_tool(LimitLog& log, int32_t limitKind, int32_t toolNumber)
{
    if (limitKind <= 10) return;
    if (!log.file && !log.createFailed) out_open_limit_report(log, limitKind);
    put(log, num_format("T%02d\n", toolNumber));
}

void out_limit_log_step(LimitLog& log, int32_t limitKind, int32_t lineCount, const double p[3], double value,
                        int32_t cutClass)
{
    if (limitKind != 11 && limitKind != 12) return;
    if (!log.file && !log.createFailed) out_open_limit_report(log, limitKind);
    if (!log.file) return;
    const char* suffix = cutClass == 1 ? "(V)\n" : cutClass == 2 ? "(U)\n" : cutClass == 3 ? "(D)\n" : "(A)\n";
    put(log, num_format("%d:X%fY%fZ%f:%f", lineCount, p[0], p[1], p[2], value) + suffix);
    ++log.lines;
}

void out_close_limit_log(LimitLog& log, int32_t currentLimitKind, bool batch, bool keepReportsClosed,
                         FileOpener& opener)
{
    close_log(log);
    if (log.lines > 0) {
        if (log.kind == 1)
            sim_open_with_associated_program(opener, log.paths.limitp, batch, keepReportsClosed);
        else if (currentLimitKind == 12)
            sim_open_with_associated_program(opener, log.paths.limitsp, batch, keepReportsClosed);
    }
    log.lines = 0;
    log.createFailed = 0;
}
