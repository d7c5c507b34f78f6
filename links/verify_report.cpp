// The verification report: the "$" keywords of the template filled in from the data check, or
// the short summary.
#include "links/verify_report.h"

#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <system_error>

#include "core/lang.h"
#include "core/textio.h"
#include "platform/numtext.h"

namespace {

// The setting that stands for no threshold; "$RAPIDFEEDRATE" prints it as "NO". It is a whole
// number that a double holds exactly, so comparing with == works.
constexpr double kNoThreshold = 999999999.0;

// Rounded: the integer part of value + 0.5; truncated: the integer part.
int64_t rounded(double v) { return int64_t(v + 0.5); }
int64_t truncated(double v) { return int64_t(v); }

char upper(char c) { return c >= 'a' && c <= 'z' ? char(c - 'a' + 'A') : c; }
bool is_digit(char c) { return c >= '0' && c <= '9'; }
bool is_line_end(char c) { return c == '\n' || c == '\r'; }

// `key` at `at` of `line`, letters without regard to case.
bool matches(std::string_view line, size_t at, std::string_view key)
{
    // The subtraction is unsigned, so `at` must not lie beyond the end of the line. Only the
    // line's letters are raised to upper case; `key` must already be in capitals.
    if (line.size() - at < key.size()) return false;
    for (size_t i = 0; i < key.size(); ++i)
        if (upper(line[at + i]) != key[i]) return false;
    return true;
}

std::string d7(int64_t v) { return num_format("%7lld", static_cast<long long>(v)); }

std::string triple(const std::array<double, 3>& p)
{
    return num_format("(%9.3f,%9.3f,%9.3f)", p[0], p[1], p[2]);
}

// Collects one report in `out`, either line by line through template_line() or at once through
// summary(). Use a new one for each report: the change "$GCODEW" makes to usedG carries over to
// the lines that follow.
struct Writer {
    // References, so the inputs and their check result must outlive the writer.
    const VerifyReportInputs& in;
    const NcCheckResult& r;
    std::array<uint8_t, 200> usedG;  // a copy: "$GCODEW" takes G54 to G59 out of it
    std::string out;

    explicit Writer(const VerifyReportInputs& inputs) : in(inputs), r(inputs.check), usedG(inputs.check.usedG) {}

    // The two times are rounded separately and the totals add the rounded values, so a printed
    // total equals the sum of its printed parts: 10.5 and 20.5 give 11 + 21 = 32, where rounding
    // the sum would give 31.
    int64_t time1() const { return rounded(r.g00Time); }
    int64_t time2() const { return rounded(r.feedTime); }

    void tool_head(size_t i)
    {
        const int32_t t = r.toolNumber[i];
        // Both forms give the same width up to T999, "T05  |" and "T100 |", so the columns stay in
        // line.
        out += t < 100 ? num_format("%3d | T%02d  |", int(i), t) : num_format("%3d | T%3d |", int(i), t);
    }

    void tool_uses(bool summary)
    {
        // Entries count from 1, and toolIndex is the last one in use. It is held between 0 and the
        // array's last index; at 0 or below no row is written.
        const size_t last = std::min(size_t(std::max(r.toolIndex, 0)), r.toolNumber.size() - 1);
        for (size_t i = 1; i <= last; ++i) {
            tool_head(i);
            if (summary)
                out += num_format(" %8lld | %8lld |", static_cast<long long>(rounded(r.toolCutLength[i])),
                                  static_cast<long long>(rounded(r.toolPathLength[i])));
            // The time brings its own leading space, so none is added after the bar.
            out_report_time(out, rounded(r.toolTime[i]));
            out += '\n';
        }
    }

    void extreme(bool max, size_t axis, bool cutting, bool external)
    {
        double v = max ? (cutting ? r.maxCut[axis] : r.maxAll[axis]) : (cutting ? r.minCut[axis] : r.minAll[axis]);
        // Entry 0 of the work offsets, the one "$EXOFS" prints, is taken off: a maximum of 120.5
        // with an offset of 20 prints as 100.500.
        if (external) v -= in.workOffsets.offset[0][axis];
        out += num_format("%9.3f", v);
    }

    // The extremes' keywords; the longer forms first.
    bool extreme_keyword(std::string_view line, size_t at, size_t& length)
    {
        static constexpr const char* kAxes = "XYZ";
        for (const bool max : {true, false}) {
            const std::string head = max ? "$MAX" : "$MIN";
            for (size_t a = 0; a < 3; ++a) {
                const std::string base = head + kAxes[a];
                const struct {
                    std::string key;
                    bool cutting, external;
                } forms[] = {{base + "2E", true, true}, {base + "2", true, false}, {base + "E", false, true}, {base, false, false}};
                // The first match wins, so "$MAXX2E" must be tried before "$MAXX2" and "$MAXX";
                // otherwise the short form would match and leave "2E" in the report as text.
                for (const auto& f : forms) {
                    if (!matches(line, at, f.key)) continue;
                    extreme(max, a, f.cutting, f.external);
                    length = f.key.size();
                    return true;
                }
            }
            // "$MAXS" comes after the maxima, before the minima.
            if (max && matches(line, at, "$MAXS")) {
                out += num_format("%8lld", static_cast<long long>(truncated(r.maxSpindle)));
                length = 5;
                return true;
            }
        }
        return false;
    }

    uint64_t program_size() const
    {
        std::error_code ec;
        const uintmax_t n = std::filesystem::file_size(in.ncPath, ec);
        // A program file whose size cannot be read counts as 0 bytes and does not stop the report.
        return ec ? 0 : uint64_t(n);
    }

    // The keyword at `at` (a "$") replaced by its value; its length, or 0 when none matches.
    size_t keyword(std::string_view line, size_t at)
    {
        const Settings& s = in.settings;
        // The tests run in order and the first match wins, so a key must stand before any key that
        // is its beginning: "$GCODEW" before "$GCODE", "$TIMER" before "$TIME", "$TIME" before
        // "$TIM". Each return value is the key's length, which template_line() skips.
        auto is = [&](std::string_view key) { return matches(line, at, key); };
        if (is("$DCODE")) return out_report_code_list(out, 1, 999, r.usedD), 6;
        if (is("$HCODE")) return out_report_code_list(out, 1, 999, r.usedH), 6;
        // The list ends at max_magazine or at the end of the map, whichever comes first.
        if (is("$TCODE")) return out_report_code_list(out, 1, s.define.max_magazine, r.toolUseMap), 6;
        if (is("$GCODEW")) {
            // In any other dialect the keyword is taken out of the line and nothing is written for
            // it.
            if (in.dialect == kDialectCommon) {
                out_report_code_list(out, 54, 59, usedG);
                // Cleared only after the list is written, so a later "$GCODE" leaves G54 to G59
                // out while an earlier one still shows them. A second "$GCODEW" prints "None".
                for (size_t g = 54; g <= 59; ++g) usedG[g] = 0;
            }
            return 7;
        }
        if (is("$GCODE")) return out_report_code_list(out, 0, 199, usedG), 6;
        if (is("$MCODE")) return out_report_code_list(out, 0, 199, r.usedM), 6;
        if (is("$NC")) return out += in.ncPath, 3;
        if (is("$TTL")) return out += in.ttlPath, 4;
        if (is("$CTL")) return out += in.ctlPath, 4;
        if (is("$MTL")) return out += in.mtlPath, 4;
        if (is("$LENR")) return out += d7(rounded(r.rapidLength)), 5;
        if (is("$LENF")) return out += d7(rounded(r.cutLength)), 5;
        if (is("$LEN1")) return out += d7(rounded(r.g00Length)), 5;
        if (is("$LEN2")) return out += d7(rounded(r.feedLength)), 5;
        // Adds the rounded parts, as "$TIME" does, so it agrees with "$LEN1" and "$LEN2".
        if (is("$LEN")) return out += d7(rounded(r.g00Length) + rounded(r.feedLength)), 4;
        if (is("$EP_INFO")) return tool_uses(false), 8;
        // Writes a block of rows, each with its own line end; the template's text after the
        // keyword follows on a new line.
        if (is("$EP_SUMMERY")) return tool_uses(true), 11;
        if (is("$TIMER")) return out += d7(rounded(r.rapidTime)), 6;
        if (is("$TIMEF")) return out += d7(rounded(r.cutTime)), 6;
        if (is("$TIME1")) return out += d7(time1()), 6;
        if (is("$TIME2")) return out += d7(time2()), 6;
        // The "$TIME" group prints plain seconds and the "$TIM" group hours, minutes and seconds:
        // 3725 comes out as 3725 here and as 01:02:05 there.
        if (is("$TIME")) return out += d7(time1() + time2()), 5;
        if (is("$TIMR")) return out_report_time(out, rounded(r.rapidTime)), 5;
        if (is("$TIMF")) return out_report_time(out, rounded(r.cutTime)), 5;
        if (is("$TIM1")) return out_report_time(out, time1()), 5;
        if (is("$TIM2")) return out_report_time(out, time2()), 5;
        if (is("$TIM")) return out_report_time(out, time1() + time2()), 4;
        size_t length = 0;
        // Tried before "$MAXF" and "$MINF" without a clash, since it takes only X, Y, Z and S
        // after "$MAX" and X, Y and Z after "$MIN".
        if (extreme_keyword(line, at, length)) return length;
        if (is("$MAXF2")) return out += d7(truncated(r.maxCutFeed)), 6;
        if (is("$MAXF")) return out += d7(truncated(r.maxFeed)), 5;
        if (is("$MINF")) return out += d7(truncated(r.minFeed)), 5;
        if (is("$RAPIDFEEDRATE")) {
            const double t = s.checks.rapidFeedThreshold;
            out += t == kNoThreshold ? std::string("NO") : d7(truncated(t));
            return 14;
        }
        for (size_t a = 0; a < 3; ++a) {
            const std::string key = std::string("$RAPIDF") + "XYZ"[a];
            if (is(key)) return out += d7(truncated(double(in.rapid[a]))), 8;
        }
        if (is("$SIZE")) {
            const uint64_t n = program_size();
            // From 4 GiB on the size no longer fits the unsigned cast, so it is printed in 64 bits
            // and without padding.
            out += n < (uint64_t(1) << 32) ? num_format("%9u", unsigned(n)) : num_format("%" PRIu64, n);
            return 5;
        }
        if (is("$LINES")) return out += num_format("%8d", r.lineCount), 6;
        if (is("$EXOFS")) return out += triple(in.workOffsets.offset[0]), 6;
        if (is("$G5") && at + 3 < line.size() && is_digit(line[at + 3])) {
            const int n = line[at + 3] - '0';
            // "$G54" to "$G59" give entries 1 to 6 of the work offsets. "$G50" to "$G53" are taken
            // out of the line and write nothing.
            if (n >= 4) out += triple(in.workOffsets.offset[size_t(n - 3)]);
            return 4;
        }
        if (is("$WK")) {
            // Two digits name a table entry; anything else writes nothing.
            if (at + 4 < line.size() && is_digit(line[at + 3]) && is_digit(line[at + 4])) {
                const size_t n = size_t((line[at + 3] - '0') * 10 + (line[at + 4] - '0'));
                // "$WK07" prints entry 7 and "$WK00" the same entry as "$EXOFS". A number beyond
                // the table is still skipped whole, with nothing written.
                if (n < in.workOffsets.offset.size()) out += triple(in.workOffsets.offset[n]);
                return 5;
            }
            // Only the three characters of the key are skipped, so the 7 of "$WK7" stays in the
            // report as text.
            return 3;
        }
        if (is("$VOLUME")) {
            // The volume is asked for only where the template names it; without a function to ask,
            // it prints as 0.000.
            out += num_format("%.3f", in.removedVolume ? in.removedVolume() : 0.0);
            return 7;
        }
        return 0;
    }

    void template_line(std::string_view line)
    {
        size_t pos = 0;
        // Tells at the end whether the line's last piece was a keyword with nothing behind it.
        bool afterKeyword = false;
        while (pos < line.size()) {
            const size_t dollar = line.find('$', pos);
            if (dollar == std::string_view::npos) {
                // The usual way out: the text after the last keyword, line end included, is copied
                // as it stands.
                out.append(line.substr(pos));
                return;
            }
            out.append(line.substr(pos, dollar - pos));
            const size_t length = keyword(line, dollar);
            if (length > 0) {
                pos = dollar + length;
                afterKeyword = true;
                continue;
            }
            // An unknown "$" goes with the character after it, never with a line end.
            pos = dollar + 1;
            // In "$$TIM" the first "$" takes the second with it, so "TIM" is copied as text and no
            // time is written.
            if (pos < line.size() && !is_line_end(line[pos])) ++pos;
            afterKeyword = false;
        }
        // Reached with the flag set only when a keyword ends the template and no line end follows.
        // The report then gets one, so that text appended later starts on a new line.
        if (afterKeyword) out += '\n';
    }

    void summary()
    {
        const bool en = ui_english();
        auto line = [&](const std::string& text) { out += text + "\n"; };
        line(en ? "<<< \"" + in.ncPath + "\" Cutting Information >>>" : "<<< \"" + in.ncPath + "\" の加工情報出力 >>>");
        line(en ? "*:\"verify_form.def\" is not found." : "※:\"verify_form.def\"が見つかりません。一部適当に出力しておきます。");
        auto num = [](const char* label, int64_t v) { return std::string(label) + num_format("%7lld", static_cast<long long>(v)); };
        line(num(en ? "Length of Rapid Path:" : "早送り長さ:", rounded(r.g00Length)));
        line(num(en ? "Length of Feed Path:" : "切削送り長さ:", rounded(r.feedLength)));
        line(num(en ? "Time:" : "全加工時間:", time1() + time2()));
        // The clamp keeps a bad axis setting inside the three-element arrays. With an order of 0,
        // 2, 1 the value labelled Y is the one at index 2.
        auto axis = [&](size_t k) { return size_t(std::clamp(in.axisOrder[k], 0, 2)); };
        const size_t a = axis(0), b = axis(1), c = axis(2);
        line((en ? "Maximum" : "最大") + num_format(" X:%9.3f ,Y:%9.3f ,Z:%9.3f", r.maxAll[a], r.maxAll[b], r.maxAll[c]));
        line((en ? "Minimum" : "最小") + num_format(" X:%9.3f ,Y:%9.3f ,Z:%9.3f", r.minAll[a], r.minAll[b], r.minAll[c]));
    }
};

// The template: in the current folder, else in the program's folder. Read whole.
bool read_template(const VerifyReportInputs& in, std::string& text)
{
    // A folder whose template is absent, not a regular file or cannot be opened is passed over,
    // and the next one is tried.
    for (const std::string* dir : {&in.currentDir, &in.programDir}) {
        if (dir->empty()) continue;
        const std::string path = txt_path_join(*dir, "verify_form.def");
        std::error_code ec;
        if (!std::filesystem::is_regular_file(path, ec)) continue;
        // Binary mode keeps the template's line ends as they are, and they reach the report
        // unchanged.
        std::ifstream f(path, std::ios::binary);
        if (!f) continue;
        std::ostringstream s;
        s << f.rdbuf();
        text = s.str();
        return true;
    }
    return false;
}

}  // namespace

std::string out_verify_report_path(const Settings& settings, std::string_view ncPath)
{
    const OutputSettings& o = settings.output;
    const std::string tail = "verify." + o.verify_suffix;
    // Any naming but 2 gives one fixed name in the report folder. With 2 the report lies beside
    // the program: "/nc/part.nc" and the suffix "txt" give "/nc/part_verify.txt".
    if (o.verify_naming != 2) return txt_path_join(o.verify_dir, tail);
    for (size_t i = ncPath.size(); i-- > 0;) {
        const char c = ncPath[i];
        if (c == '.') return std::string(ncPath.substr(0, i)) + "_" + tail;
        // Stops at the file name's start, so a dot in a folder's name is not taken for the
        // extension: "/nc.d/part" becomes "/nc.d/part_verify.txt".
        if (c == '/' || c == '\\') break;
    }
    return std::string(ncPath) + "_" + tail;
}

void out_report_code_list(std::string& out, int32_t first, int32_t last, std::span<const uint8_t> flags)
{
    bool any = false;
    // Both ends are held inside `flags`, so callers may pass a range wider than the table.
    for (int32_t c = std::max(first, 0); c <= last && size_t(c) < flags.size(); ++c) {
        // Only the value 1 counts as used. Flags set at 0, 1 and 54 give "00,01,54".
        if (flags[size_t(c)] != 1) continue;
        if (any) out += ',';
        out += num_format("%02d", c);
        any = true;
    }
    if (!any) out += "None";
}

void out_report_time(std::string& out, int64_t seconds)
{
    // A negative time prints as 00:00:00, since division would otherwise put a minus sign into
    // each field.
    if (seconds < 0) seconds = 0;
    const long long h = seconds / 3600, m = seconds / 60 % 60, s = seconds % 60;
    out += h < 100 ? num_format(" %02lld:%02lld:%02lld", h, m, s) : num_format(" %lld:%02lld:%02lld", h, m, s);
}

std::string out_verify_report_text(const VerifyReportInputs& in, const std::string* templateText)
{
    Writer w(in);
    // A null pointer means that no template was found and gives the summary; an empty template
    // gives an empty report.
    if (!templateText) {
        w.summary();
        return w.out;
    }
    std::string_view rest = *templateText;
    while (!rest.empty()) {
        const size_t nl = rest.find('\n');
        // Each piece keeps its "\n", which template_line() copies with the text. A last line
        // without one takes all that is left.
        const size_t n = nl == std::string_view::npos ? rest.size() : nl + 1;
        w.template_line(rest.substr(0, n));
        rest.remove_prefix(n);
    }
    return w.out;
}

VerifyWrite out_write_verify_report(const VerifyReportInputs& in, MessageHost* warn, std::string& path)
{
    // A path given by the caller goes before the naming settings. It is stored in `path` before
    // the file is opened, so the caller has it even when that fails.
    path = in.reportPath.empty() ? out_verify_report_path(in.settings, in.ncPath) : in.reportPath;
    std::string templateText;
    const bool haveTemplate = read_template(in, templateText);
    FILE* f = txt_open_output_file(in.settings.output.verify_append != 0, path, in.settings.output.verify_dir, warn);
    if (!f) return VerifyWrite::NotCreated;
    const std::string text = out_verify_report_text(in, haveTemplate ? &templateText : nullptr);
    const bool written = txt_write_output(f, text);
    // Called on its own line so that the file is closed even after a failed write. Buffered text
    // may reach the disk only now, so both results must be good.
    const bool closed = txt_close_output_file(f);
    return written && closed ? VerifyWrite::Written : VerifyWrite::Failed;
}
