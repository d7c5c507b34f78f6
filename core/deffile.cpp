// Definition files: status, times and shared line helpers.
#include "core/deffile.h"

#include <cfloat>
#include <cmath>
#include <sys/stat.h>

#include "core/textio.h"
#include "platform/paths.h"

// Opens definition files, cuts them into lines, converts their text and numbers, and detects later
// changes on disk. The stream from txt_open_def_file feeds txt_read_def_line, whose lines the
// keyword and rest-of-line helpers then examine by position. def_file_record stores a file's write
// time and size in the caller's DefFileState, and def_file_changed compares a fresh look at the
// path with them, so a record has to come first for the comparison to mean anything.
FILE* txt_open_def_file(std::string_view path)
{
    FILE* f = txt_fopen(path, "rb");
    if (!f) return nullptr;
    struct stat st;
    if (::fstat(::fileno(f), &st) != 0 || !S_ISREG(st.st_mode)) {
        std::fclose(f);
        return nullptr;
    }
    return f;
}

// The size counts room for a terminator: with bufferSize 4, "abcdef" and a line feed arrive as
// "abc", "def" and a lone line feed.
bool txt_read_def_line(FILE* file, std::string& line, size_t bufferSize)
{
    line.clear();
    if (!file || bufferSize < 2) return false;
    while (line.size() + 1 < bufferSize) {
        int c = std::getc(file);
        if (c == EOF) break;
        if (c == '\r') {
            // One byte of lookahead decides: a lone CR stays in the line and the byte after it
            // goes back to the stream. The pair counts as one byte, so the size limit cannot split
            // it.
            int next = std::getc(file);
            if (next == '\n') {
                c = '\n';
            } else if (next != EOF) {
                std::ungetc(next, file);
            }
        }
        line += char(c);
        if (c == '\n') break;
    }
    return !line.empty();
}

int64_t def_file_write_time(std::string_view path)
{
    std::string found = path_find_case_insensitive(path);
    struct stat st;
    if (::stat(found.c_str(), &st) != 0) return 0;
    return int64_t(st.st_mtim.tv_sec) * 1000000000 + int64_t(st.st_mtim.tv_nsec);
}

bool txt_file_write_time(FILE* file, int64_t& time, int64_t* size)
{
    struct stat st;
    if (!file || ::fstat(::fileno(file), &st) != 0) return false;
    time = int64_t(st.st_mtim.tv_sec) * 1000000000 + int64_t(st.st_mtim.tv_nsec);
    if (size) *size = int64_t(st.st_size);
    return true;
}

namespace {

bool stat_def_file(std::string_view path, int64_t& time, int64_t& size)
{
    std::string found = path_find_case_insensitive(path);
    struct stat st;
    if (::stat(found.c_str(), &st) != 0) return false;
    time = int64_t(st.st_mtim.tv_sec) * 1000000000 + int64_t(st.st_mtim.tv_nsec);
    size = int64_t(st.st_size);
    return true;
}

}  // namespace

void def_file_record(DefFileState& files, int32_t file, std::string_view path)
{
    int64_t time = 0, size = -1;
    // Any real size differs from -1, so a file that appears later counts as changed.
    if (!stat_def_file(path, time, size)) time = 0, size = -1;
    files.def_file_time[size_t(file)] = time;
    files.def_file_size[size_t(file)] = size;
}

bool def_file_changed(const DefFileState& files, int32_t file, std::string_view path)
{
    int64_t time = 0, size = -1;
    if (!stat_def_file(path, time, size)) return false;
    // Any difference counts, so an older copy put back is noticed too.
    return time != files.def_file_time[size_t(file)] || size != files.def_file_size[size_t(file)];
}

bool txt_keyword_at(std::string_view line, int32_t pos, std::string_view keyword)
{
    // The position is checked before the subtraction, which is unsigned and would wrap for a
    // position past the end.
    if (pos < 0 || size_t(pos) > line.size() || line.size() - size_t(pos) < keyword.size()) return false;
    for (size_t i = 0; i < keyword.size(); ++i) {
        char a = line[size_t(pos) + i], b = keyword[i];
        if (a >= 'a' && a <= 'z') a = char(a - 'a' + 'A');
        if (b >= 'a' && b <= 'z') b = char(b - 'a' + 'A');
        if (a != b) return false;
    }
    return true;
}

int32_t txt_trunc_int(double value)
{
    // NaN and out-of-range values must go first, since casting them to int32_t is undefined. -2.7
    // gives -2.
    if (!(value == value)) return 0;
    if (value >= 2147483647.0) return INT32_MAX;
    if (value <= -2147483648.0) return INT32_MIN;
    return int32_t(value);
}

float txt_to_float_bounded(double value)
{
    if (!(value == value)) return 0.0f;
    if (value >= double(FLT_MAX)) return FLT_MAX;
    if (value <= -double(FLT_MAX)) return -FLT_MAX;
    return float(value);
}

std::string txt_rest_of_line(std::string_view line, int32_t pos)
{
    if (pos < 0 || size_t(pos) >= line.size()) return {};
    std::string_view rest = line.substr(size_t(pos));
    // The explicit length 2 keeps the NUL in the search set.
    size_t end = rest.find_first_of(std::string_view("\n\0", 2));
    if (end != std::string_view::npos) rest = rest.substr(0, end);
    while (!rest.empty() && (rest.back() == ' ' || rest.back() == '\t' || rest.back() == '\r')) rest.remove_suffix(1);
    return std::string(rest);
}
