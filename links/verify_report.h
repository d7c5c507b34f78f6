// The verification report: what the data check found about a program, laid out by the user's
// template "verify_form.def" (every "$" keyword in it replaced by its value), or a short summary
// when there is no template.
#pragma once
#include <array>
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>

#include "core/controller.h"
#include "core/host.h"
#include "core/offsets.h"
#include "core/settings.h"
#include "nc/nc_check_time.h"

// What the report reads besides the check's result.
struct VerifyReportInputs {
    VerifyReportInputs(const NcCheckResult& c, const Settings& s, const WorkOffsetTable& w)
        : check(c), settings(s), workOffsets(w)
    {
    }
    const NcCheckResult& check;
    const Settings& settings;          // the report's name and mode, RAPID FEEDRATE, MAX MAGAZINE
    const WorkOffsetTable& workOffsets;
    std::string ncPath, ttlPath, ctlPath, mtlPath;
    Dialect dialect = kDialectCommon;           // the controller's dialect
    std::array<int32_t, 3> axisOrder{0, 1, 2};  // the controller's first, second and third axis
    std::array<float, 3> rapid{};               // the machine's rapid rates per axis, mm/min
    std::function<double()> removedVolume;      // computed when "$VOLUME" is met
    std::string currentDir, programDir;         // where the template is looked for, in this order
    std::string reportPath;                     // set: the report's path instead of its named one
};

// The report's path: "verify." + suffix in Target_VERIFYdir, or with AUTO naming beside the
// program, its extension replaced by "_verify." + suffix.
std::string out_verify_report_path(const Settings& settings, std::string_view ncPath);

// The used codes first..last of `flags` as "%02d" separated by ",", or "None".
void out_report_code_list(std::string& out, int32_t first, int32_t last, std::span<const uint8_t> flags);

// " hh:mm:ss" of whole seconds; from 100 hours on the hours without a leading zero.
void out_report_time(std::string& out, int64_t seconds);

// The report text from the template's content, or the summary when `templateText` is null.
std::string out_verify_report_text(const VerifyReportInputs& in, const std::string* templateText);

enum class VerifyWrite : int32_t {
    Written = 1,
    NotCreated = 0,  // the file could not be created ("Write protect" was shown through `warn`)
    Failed = -1,     // a write or the close failed: the report is incomplete
};

// Writes the report (created or, under CREATE MODE(VERIFY) APPEND, appended to). `path` is the
// report's path.
VerifyWrite out_write_verify_report(const VerifyReportInputs& in, MessageHost* warn, std::string& path);
