// The load-limit logs.
#include "links/limit_logs.h"

#include "core/lang.h"
#include "core/textio.h"
#include "platform/numtext.h"

namespace {

void put(FILE* f, const std::string& text)
{
    if (f) std::fwrite(text.data(), 1, text.size(), f);
}

}  // namespace

int out_open_limit_report(LimitLog& log, int32_t limitKind)
{
    if (limitKind != 11 && limitKind != 12) return 0;
    if (log.file) std::fclose(log.file);
    const std::string& path = limitKind == 11 ? log.paths.limitp : log.paths.limitsp;
    log.file = path.empty() ? nullptr : txt_open_output_file(false, path, "", nullptr);
    log.lines = 0;
    log.kind = limitKind == 11 ? 1 : 2;
    if (!log.file) {
        // Told once per run, however often the run asks for the log.
        if (!log.createFailed && log.warn) log.warn->message_box(ui_text("書き込み保護されています", "Write protect"), path);
        log.createFailed = 1;
        return 0;
    }
    return 1;
}

void out_limit_log_tool(LimitLog& log, int32_t limitKind, int32_t toolNumber)
{
    if (limitKind <= 10) return;
    if (!log.file && !log.createFailed) out_open_limit_report(log, limitKind);
    put(log.file, num_format("T%02d\n", toolNumber));
}

void out_limit_log_step(LimitLog& log, int32_t limitKind, int32_t lineCount, const double p[3], double value,
                        int32_t cutClass)
{
    if (limitKind != 11 && limitKind != 12) return;
    if (!log.file && !log.createFailed) out_open_limit_report(log, limitKind);
    if (!log.file) return;
    const char* suffix = cutClass == 1 ? "(V)\n" : cutClass == 2 ? "(U)\n" : cutClass == 3 ? "(D)\n" : "(A)\n";
    put(log.file, num_format("%d:X%fY%fZ%f:%f", lineCount, p[0], p[1], p[2], value) + suffix);
    ++log.lines;
}

void out_close_limit_log(LimitLog& log, int32_t currentLimitKind, bool batch, bool keepReportsClosed,
                         FileOpener& opener)
{
    if (log.file) std::fclose(log.file);
    log.file = nullptr;
    if (log.lines > 0) {
        if (log.kind == 1)
            sim_open_with_associated_program(opener, log.paths.limitp, batch, keepReportsClosed);
        else if (currentLimitKind == 12)
            sim_open_with_associated_program(opener, log.paths.limitsp, batch, keepReportsClosed);
    }
    log.lines = 0;
    log.createFailed = 0;
}
