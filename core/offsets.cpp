// Offset memories: the MEMORY lines of the controller definition and their write-back.
#include "core/offsets.h"

#include <charconv>
#include <cmath>
#include <filesystem>
#include <functional>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "core/controller.h"
#include "core/ctl_lines.h"
#include "core/scan.h"
#include "platform/file_io.h"
#include "platform/numtext.h"
#include "platform/paths.h"

namespace {

// Which entry a MEMORY line (or a lone D, H or F line) names.
struct MemoryRef {
    char item = 0;       // 'D', 'H', 'F', 'E' (EXOFS), 'W' (WK), 'G' (G5n), 'R' (REF-PT); 0 none
    int32_t index = -1;  // table entry, -1 when outside the table
    int32_t number = 0;  // the number as written: D/H/F/WK index, the n of G5n, the reference point
};

// The rest of the line from `pos` up to a NUL byte.
std::string_view rest(std::string_view line, int32_t pos)
{
    if (pos < 0 || size_t(pos) >= line.size()) return {};
    std::string_view r = line.substr(size_t(pos));
    return r.substr(0, r.find('\0'));
}

// Reads the index behind an item letter as the scanners read a number and checks it against the
// table. A "nan", an "inf" or a value beyond the double range reads as 0 in the scanners; as an
// index it names no entry.
int32_t read_index(std::string_view line, int32_t& pos, int32_t last)
{
    double value = 0;
    txt_read_double(pos, line, value);
    std::string_view text = rest(line, pos);
    size_t used = 0;
    num_parse_double(text, &used);
    if (used > 0) {
        double exact = 0;
        auto [end, ec] = std::from_chars(text.data(), text.data() + used, exact);
        if (ec == std::errc::result_out_of_range || (ec == std::errc() && !std::isfinite(exact))) return -1;
    }
    return ctl_index(value, last);
}

// The index is followed by its own digits: two for indices up to 99, three above, as the
// write-back writes them, so the value is sought behind them.
void skip_index_digits(int32_t& pos, int32_t index)
{
    pos += index > 99 ? 3 : 2;
}

// Recognises the item of a MEMORY line (from "MEMORY") or of a lone D, H or F line and leaves
// `pos` where its values are sought. Returns false for any other line.
bool memory_item(std::string_view line, int32_t& pos, MemoryRef& ref)
{
    ref = MemoryRef{};
    pos = 0;
    if (txt_keyword_at(line, 0, "MEMORY")) {
        pos = 6;
        txt_skip_blank_equal(pos, line);
    } else {
        char c = ctl_upper(ctl_at(line, 0));
        if ((c != 'D' && c != 'H' && c != 'F') || !ctl_is_digit(ctl_at(line, 1))) return false;
    }
    char c = ctl_upper(ctl_at(line, pos));
    if (c == 'D' || c == 'H' || c == 'F') {
        ref.item = c;
        pos += 1;
        ref.index = read_index(line, pos, kToolOffsetCount - 1);
        ref.number = ref.index;
        if (ref.index >= 0) skip_index_digits(pos, ref.index);
    } else if (txt_keyword_at(line, pos, "EXOFS")) {
        ref.item = 'E';
        ref.index = 0;
        pos += 5;
    } else if (txt_keyword_at(line, pos, "WK")) {
        ref.item = 'W';
        pos += 2;
        ref.index = read_index(line, pos, kWorkOffsetCount - 1);
        ref.number = ref.index;
        if (ref.index >= 0) skip_index_digits(pos, ref.index);
    } else if (txt_keyword_at(line, pos, "G5")) {
        ref.item = 'G';
        char k = ctl_at(line, pos + 2);
        // Only G54 to G59 name work offsets; G50 to G53 would reach before the table.
        if (k >= '4' && k <= '9') {
            ref.number = k - '0';
            ref.index = ref.number - 3;
        }
        pos += 3;
    } else if (txt_keyword_at(line, pos, "REF-PT")) {
        ref.item = 'R';
        pos += 6;
        char k = ctl_at(line, pos);
        ref.index = 0;
        if (k >= '1' && k <= '4') {
            ref.index = k - '1';
            pos += 1;
        }
        ref.number = ref.index + 1;
    } else {
        return true;  // a MEMORY line with an item of its own: nothing to take
    }
    return true;
}

void read_triple(std::string_view line, int32_t pos, std::array<double, 3>& out)
{
    txt_read_double(pos, line, out[0]);
    txt_read_double_after_comma(pos, line, out[1]);
    txt_read_double_after_comma(pos, line, out[2]);
}

// The geometry, then the wear after the first blank, tab or comma behind the geometry.
void read_geometry_wear(std::string_view line, int32_t pos, float& geometry, float& wear)
{
    txt_read_float(pos, line, geometry);
    wear = 0.0f;
    std::string_view r = rest(line, pos);
    size_t sep = r.find_first_of(" \t,");
    if (sep == std::string_view::npos) return;
    int32_t p = pos + int32_t(sep) + 1;
    while (ctl_at(line, p) == ' ') ++p;
    txt_read_float(p, line, wear);
}

// A value as the write-back writes it: six decimals as the file has them, more where the held
// value needs them to read back the same (a float32 offset 5.66666666 as 5.6666665, not 5.666667).
std::string value_text(float v) { return num_format_fixed_exact(v, 6); }
std::string value_text(double v) { return num_format_fixed_exact(v, 6); }

std::string tool_line(char letter, int32_t n, const ControllerDef& ctl, float g, float w)
{
    const std::string head = num_format("MEMORY %c%02d= ", letter, n);
    if (ctl.toolOffsetLayout == 1) {
        if (g == 0.0f) return {};
        return head + value_text(g) + "\n";
    }
    if (g == 0.0f && w == 0.0f) return {};
    return head + value_text(g) + "," + value_text(w) + "\n";
}

std::string work_line(const char* form, int32_t n, const std::array<double, 3>& v)
{
    if (v[0] == 0.0 && v[1] == 0.0 && v[2] == 0.0) return {};
    return num_format("MEMORY %s%d= (", form, n) + value_text(v[0]) + "," + value_text(v[1]) + "," +
           value_text(v[2]) + ")\n";
}

// Decides for one line whether it is replaced (true, with its new text in `out`, possibly
// empty) or kept; then gives the lines appended at the end.
struct RewriteRule {
    std::function<bool(std::string_view line, std::string& out)> replace;
    std::function<std::string()> tail;
};

struct DefaultWriteOps : CtlWriteOps {};

// Writes the controller file anew and keeps the old one as ".bak". The order keeps a whole
// controller file under its name at every moment: the new text and a copy of the old one are
// written and closed beside it first, each into a temporary file created exclusively, then the
// new text is renamed over the file, then the copy over the ".bak" name; should that last rename
// fail, the copy goes back over the file. A controller file that is a symbolic link stays one:
// the file it names is rewritten, and its ".bak" lies beside that file. A link planted under a
// temporary's or the ".bak" name is never written through (a rename replaces the name itself).
int rewrite_controller_file(const std::string& controller_path, DefFileState& files, CtlWriteOps* given,
                            const RewriteRule& rule)
{
    DefaultWriteOps defaults;
    CtlWriteOps& ops = given ? *given : defaults;
    std::string path = path_find_case_insensitive(controller_path);
    struct stat link;
    if (::lstat(path.c_str(), &link) == 0 && S_ISLNK(link.st_mode)) {
        std::error_code ec;
        const std::filesystem::path real = std::filesystem::canonical(path, ec);
        if (ec) return 0;
        path = real.string();
    }
    const std::string bakPath = path + ".bak";

    FILE* in = ops.open_read(path);
    if (!in) return 0;
    struct stat st;
    if (::fstat(::fileno(in), &st) != 0 || !S_ISREG(st.st_mode)) {
        std::fclose(in);
        return 0;
    }
    const mode_t mode = st.st_mode & 07777;
    std::string newPath;
    FILE* out = ops.open_temp_beside(path, newPath);
    if (!out) {
        std::fclose(in);
        return 0;
    }
    std::string bakTemp;
    FILE* bak = ops.open_temp_beside(bakPath, bakTemp);
    if (!bak) {
        std::fclose(in);
        ops.close(out);
        ops.remove(newPath);
        return 0;
    }
    ::fchmod(::fileno(out), mode);
    ::fchmod(::fileno(bak), mode);

    bool ok = true;
    bool endsInLineFeed = true;
    std::string piece, text, replaced;
    while (ok && ctl_next_piece(in, piece)) {
        ok = ops.write(bak, piece);
        text = piece;
        std::string_view line = ctl_line_text(text);
        if (ok && rule.replace(line, replaced)) {
            ok = ops.write(out, replaced);
            if (!replaced.empty()) endsInLineFeed = true;
        } else if (ok) {
            ok = ops.write(out, piece);
            endsInLineFeed = piece.back() == '\n';
        }
    }
    if (std::ferror(in)) ok = false;
    std::fclose(in);
    std::string tail = ok ? rule.tail() : std::string();
    // Appended lines must not run on from a last line that has no line feed.
    if (ok && !tail.empty() && !endsInLineFeed) tail.insert(tail.begin(), '\n');
    if (ok && !tail.empty()) ok = ops.write(out, tail);
    bool closedOut = ops.close(out);
    bool closedBak = ops.close(bak);
    if (!ok || !closedOut || !closedBak) {
        ops.remove(newPath);
        ops.remove(bakTemp);
        return 0;
    }
    if (!ops.rename(newPath, path)) {
        ops.remove(newPath);
        ops.remove(bakTemp);
        return 0;
    }
    if (!ops.rename(bakTemp, bakPath)) {
        ops.rename(bakTemp, path);
        return 0;
    }
    def_file_record(files, kDefFileController, path);
    return 1;
}

} // namespace

FILE* CtlWriteOps::open_read(const std::string& path) { return path_fopen(path, "rb"); }

FILE* CtlWriteOps::open_temp_beside(const std::string& target, std::string& made)
{
    std::string temp;
    const int fd = file_temp_beside(target, temp);
    if (fd < 0) return nullptr;
    FILE* f = ::fdopen(fd, "wb");
    if (!f) {
        ::close(fd);
        ::unlink(temp.c_str());
        return nullptr;
    }
    made = temp;
    return f;
}

bool CtlWriteOps::write(FILE* f, std::string_view bytes)
{
    return std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
}

bool CtlWriteOps::close(FILE* f)
{
    bool ok = std::fflush(f) == 0 && ::fsync(::fileno(f)) == 0;
    return std::fclose(f) == 0 && ok;
}

bool CtlWriteOps::rename(const std::string& from, const std::string& to)
{
    return std::rename(from.c_str(), to.c_str()) == 0;
}

void CtlWriteOps::remove(const std::string& path)
{
    if (!path.empty()) std::remove(path.c_str());
}

void ctl_clear_offset_memories(OffsetMemories& mem)
{
    mem.toolOffsets = ToolOffsetMemory{};
    mem.workOffsets.offset = {};
    mem.workOffsets.local = {};
    mem.refPointDefined = {};
}

int ctl_read_memory_line(std::string_view line, OffsetMemories& mem)
{
    int32_t pos = 0;
    MemoryRef ref;
    if (!memory_item(line, pos, ref)) return 0;
    if (ref.index < 0) return 1;
    const size_t n = size_t(ref.index);
    ToolOffsetMemory& tool = mem.toolOffsets;
    switch (ref.item) {
    case 'D': read_geometry_wear(line, pos, tool.dGeometry[n], tool.dWear[n]); break;
    case 'H': read_geometry_wear(line, pos, tool.hGeometry[n], tool.hWear[n]); break;
    case 'F': txt_read_float(pos, line, mem.feedTable[n]); break;
    case 'E':
    case 'W':
    case 'G': read_triple(line, pos, mem.workOffsets.offset[n]); break;
    case 'R': {
        std::array<float, 3>& p = mem.refPoint[n];
        txt_read_float(pos, line, p[0]);
        txt_read_float_after_comma(pos, line, p[1]);
        txt_read_float_after_comma(pos, line, p[2]);
        mem.refPointDefined[n] = 1;
        break;
    }
    default: break;
    }
    return 1;
}

int ctl_save_tool_offsets(int which, const std::string& controller_path, const ControllerDef& ctl,
                          const OffsetMemories& mem, DefFileState& files, CtlWriteOps* ops)
{
    const char letter = which == 0 ? 'D' : 'H';
    const auto& geometry = which == 0 ? mem.toolOffsets.dGeometry : mem.toolOffsets.hGeometry;
    const auto& wear = which == 0 ? mem.toolOffsets.dWear : mem.toolOffsets.hWear;
    std::vector<uint8_t> done(kToolOffsetCount, 0);
    RewriteRule rule;
    rule.replace = [&](std::string_view line, std::string& out) {
        int32_t pos = 0;
        MemoryRef ref;
        if (!memory_item(line, pos, ref) || ref.item != letter || ref.index < 0) return false;
        out = tool_line(letter, ref.index, ctl, geometry[size_t(ref.index)], wear[size_t(ref.index)]);
        done[size_t(ref.index)] = 1;
        return true;
    };
    rule.tail = [&]() {
        std::string tail;
        for (int32_t n = 1; n < kToolOffsetCount; ++n)
            if (!done[size_t(n)]) tail += tool_line(letter, n, ctl, geometry[size_t(n)], wear[size_t(n)]);
        return tail;
    };
    return rewrite_controller_file(controller_path, files, ops, rule);
}

int ctl_save_work_offsets(const std::string& controller_path, const ControllerDef& ctl, const OffsetMemories& mem,
                          DefFileState& files, CtlWriteOps* ops)
{
    const auto& offset = mem.workOffsets.offset;
    std::vector<uint8_t> done(kWorkOffsetCount, 0);
    RewriteRule rule;
    rule.replace = [&](std::string_view line, std::string& out) {
        int32_t pos = 0;
        MemoryRef ref;
        if (!memory_item(line, pos, ref) || (ref.item != 'W' && ref.item != 'G') || ref.index < 0) return false;
        if (ref.item == 'W')
            out = work_line("WK", ref.number, offset[size_t(ref.index)]);
        else
            out = work_line("G5", ref.number, offset[size_t(ref.index)]);
        done[size_t(ref.index)] = 1;
        return true;
    };
    rule.tail = [&]() {
        std::string tail;
        for (int32_t n = 1; n < kWorkOffsetCount; ++n) {
            if (done[size_t(n)]) continue;
            if (ctl.dialect == kDialectCommon && n <= 6)
                tail += work_line("G5", n + 3, offset[size_t(n)]);
            else
                tail += work_line("WK", n, offset[size_t(n)]);
        }
        return tail;
    };
    return rewrite_controller_file(controller_path, files, ops, rule);
}
