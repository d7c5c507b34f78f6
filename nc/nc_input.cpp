// NC line input.
#include "nc/nc_input.h"

#include <algorithm>
#include <cctype>
#include <climits>
#include <filesystem>

#include "core/deffile.h"
#include "core/textio.h"
#include "platform/numtext.h"
#include "platform/paths.h"

namespace {

// Supplies the interpreter with one NC line per call. nc_read_next_line tries, in this order, a
// held line, the reader plug-in, the replay of queued lines and last the current level: the main
// file, a subprogram file or a section of the program in memory. Text read from a level is given a
// uniform line end, substituted, checked and tested for block skip before the caller sees it in
// nc_line. The levels share nc_sub_depth, and a finished level hands over to its parent on the
// next call. Sections in memory are read through the text and index that nc_load_program builds,
// so that load has to come first.
bool editor_connected(const NcContext& nc) { return nc.run_kind > 0 && nc.host.editor_connected(); }

void follow_line(NcContext& nc, int32_t line) { nc.host.follow_line(line); }

void jump_to_line(NcContext& nc, int32_t line, int32_t progress) { nc.host.jump_to_line(line, progress); }

// The end state once the input is exhausted: 1 while generated points or queued lines wait.
void set_end_state(NcContext& nc)
{
    nc.nc_end_state = nc.state.pendingPoints > 0 || nc.line_queue.count > 0 ? 1 : 2;
}

void count_block_line(NcContext& nc)
{
    // Only compensation phase 0 moves the block's line number; the counters of physical lines
    // advance in every phase.
    if (nc.state.compPhase == 0) nc.move.line += 1;
}

// Reads one physical line, its line end included, into `out`. Bytes past kNcMaxLineLength (and
// its line end) are read but not kept, and `tooLong` tells. False at the end of the file when
// nothing was read.
bool read_physical_line(FILE* f, std::string& out, bool& tooLong, size_t& bytes)
{
    out.clear();
    tooLong = false;
    bytes = 0;
    int c;
    while ((c = std::getc(f)) != EOF) {
        ++bytes;
        // The two extra bytes leave room for CR LF, so a line of exactly kNcMaxLineLength is kept
        // whole. One character more with a bare LF also fits without setting tooLong, which is why
        // callers test content_length as well.
        if (out.size() < kNcMaxLineLength + 2) out.push_back(char(c));
        else tooLong = true;
        if (c == '\n') break;
    }
    // Judged by the bytes read, so a last line without a line end still counts as a line.
    if (bytes == 0) return false;
    return true;
}

// Length of the line without its line end (LF, CR LF, or a lone CR before LF).
size_t content_length(std::string_view line)
{
    size_t n = line.size();
    if (n > 0 && line[n - 1] == '\n') --n;
    if (n > 0 && line[n - 1] == '\r') --n;
    return n;
}

// Text functions see a line up to its first NUL byte; the line then ends in a single "\n".
void end_of_line_fix(std::string& line)
{
    // The cut at the NUL comes first because it may take the line end with it: "G0\0X1\r\n"
    // becomes "G0" and then "G0\n".
    size_t nul = line.find('\0');
    if (nul != std::string::npos) line.resize(nul);
    if (line.empty() || line.back() != '\n') line.push_back('\n');
    if (line.size() >= 2 && line[line.size() - 2] == '\r') line.erase(line.size() - 2, 1);
}

void line_too_long(NcContext& nc) { nc.nc_alarm = 8; }

// Closes the current subprogram level and returns to its parent.
void pop_level(NcContext& nc)
{
    int32_t depth = nc.nc_sub_depth;
    // Assigning an empty level drops its file and position, so nothing of it remains when the same
    // depth is entered again.
    if (depth >= 1 && depth <= 4) nc.sub.level[size_t(depth)] = SubprogramLevel{};
    nc.nc_sub_depth = depth > 0 ? depth - 1 : 0;
}

// One line from the current level into nc_line. 1 a line, 0 none (the end of the program or
// of the level, handled), -1 a line too long (alarm 8 set, the line counted).
int read_from_level(NcContext& nc)
{
    const int32_t depth = nc.nc_sub_depth;
    bool tooLong = false;
    size_t bytes = 0;
    // Any depth outside 1 to 4 reads from the main file.
    if (depth <= 0 || depth > 4) {
        if (!nc.nc_file || !read_physical_line(nc.nc_file.get(), nc.nc_line, tooLong, bytes)) {
            nc.state.incremental = 0;
            set_end_state(nc);
            return 0;
        }
        nc.nc_line_count += 1;
        count_block_line(nc);
        // With read-ahead on, a line read while others are queued is not the one being executed;
        // nc_queue_advance shows the queued lines when their turn comes.
        if (editor_connected(nc) && (nc.ctl.preRead == 0 || nc.line_queue.count == 0))
            follow_line(nc, nc.nc_line_count);
        // Progress counts bytes here, line ends and dropped bytes included. With a plug-in
        // selected it goes by records instead, in nc_read_next_line.
        if (nc.progress_bar && nc.read_plugin_slot < 0)
            nc.host.progress_add(int32_t(bytes > INT32_MAX ? INT32_MAX : bytes));
        if (tooLong || content_length(nc.nc_line) > kNcMaxLineLength) {
            line_too_long(nc);
            return -1;
        }
        return 1;
    }

    SubprogramLevel& level = nc.sub.level[size_t(depth)];
    if (!level.inMemory) {
        if (!level.file || !read_physical_line(level.file.get(), nc.nc_line, tooLong, bytes)) {
            // The end of a subprogram file is not the end of the program: nc_end_state stays as it
            // is, and the next call reads on from the parent level.
            pop_level(nc);
            return 0;
        }
        level.line += 1;
        nc.nc_sub_line = level.line;
        count_block_line(nc);
        if (tooLong || content_length(nc.nc_line) > kNcMaxLineLength) {
            line_too_long(nc);
            return -1;
        }
        return 1;
    }

    // A section of the program held in memory: its lines end in NUL; the section ends at its
    // closing M99, or at its recorded length when the program gave none.
    const ProgramIndex& index = nc.program.index;
    const std::string& text = nc.program.nc_program_text;
    const int32_t s = level.section;
    if (s < 0 || s >= index.count || size_t(s) >= index.offset.size() || level.offset < 0) {
        pop_level(nc);
        return 0;
    }
    const size_t base = size_t(index.offset[size_t(s)]);
    // The recorded length includes the NUL of the section's last line, so the offset reaches
    // sectionEnd exactly once that line has been read, and the next call pops the level.
    size_t sectionEnd = base + size_t(index.length[size_t(s)] > 0 ? index.length[size_t(s)] : 0);
    if (sectionEnd > text.size()) sectionEnd = text.size();
    const size_t from = base + size_t(level.offset);
    if (from >= sectionEnd) {
        pop_level(nc);
        return 0;
    }
    size_t nul = text.find('\0', from);
    // A NUL beyond the section belongs to other text; the line is then cut at the section's end.
    if (nul == std::string::npos || nul > sectionEnd) nul = sectionEnd;
    const bool firstLine = level.offset == 0;
    nc.nc_line.assign(text, from, nul - from);
    nc.nc_line.push_back('\n');
    // Steps over the line and its NUL. With base 100, offset 0 and the NUL at 112, the line has 12
    // characters, the offset becomes 13 and the next line starts at 113.
    level.offset += int32_t(nul - from + 1);
    level.line += 1;
    nc.nc_sub_line = level.line;
    count_block_line(nc);
    if (editor_connected(nc) && nc.host.editor_follows_lines()) {
        // Entering a section moves the editor to another place in the program, which takes a jump;
        // the lines after it are merely followed.
        if (firstLine) jump_to_line(nc, nc.nc_sub_line, 0);
        else follow_line(nc, nc.nc_sub_line);
    }
    if (nul - from > kNcMaxLineLength) {
        line_too_long(nc);
        return -1;
    }
    return 1;
}

// Compares byte by byte. The casts matter because std::tolower is undefined for negative values,
// which a plain char above 127 may have.
bool equal_no_case(std::string_view a, std::string_view b)
{
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i])))
            return false;
    return true;
}

bool is_ascii_letter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

} // namespace

// Returns the path up to and including its last separator, of either kind, or an empty string when
// there is none: "C:\nc/main.nc" gives "C:\nc/". The backslash needs a search that knows
// double-byte characters, since in Shift-JIS the second byte of a character can have the same
// value; a slash cannot occur there.
std::string nc_path_drive_dir(std::string_view path)
{
    const size_t back = txt_strrchr_dbcs(path, '\\');
    const size_t slash = path.rfind('/');
    size_t last = std::string_view::npos;
    if (back != std::string_view::npos) last = back;
    if (slash != std::string_view::npos && (last == std::string_view::npos || slash > last)) last = slash;
    return last == std::string_view::npos ? std::string() : std::string(path.substr(0, last + 1));
}

int nc_open_main_file(NcContext& nc, const std::string& path)
{
    // A program starts at its main level, whatever an earlier run left open.
    for (SubprogramLevel& level : nc.sub.level) level = SubprogramLevel{};
    nc.nc_sub_depth = 0;
    // The path may be nc.nc_path itself.
    if (&path != &nc.nc_path) nc.nc_path = path;
    // Binary mode keeps CR and LF as they are in the file, so the byte counts for the progress
    // display match its size.
    nc.nc_file.reset(txt_fopen(nc.nc_path, "rb"));
    nc.sub.directory = nc_path_drive_dir(nc.nc_path);
    return nc.nc_file ? 1 : 0;
}

NcOpenFailureText nc_open_failure_text(const std::string& path)
{
    if (path_exists_not_regular(path))
        return {"NCデータを開けません（通常のファイルではありません）",
                "The NC data cannot be opened: it is not a regular file."};
    return {"NCデータが存在しません", "The NC data does not exist."};
}

// Closes the main file and all subprogram levels. The line queue and the program held in memory
// stay.
void nc_close_input(NcContext& nc)
{
    nc.nc_file.reset();
    for (SubprogramLevel& level : nc.sub.level) level = SubprogramLevel{};
    nc.nc_sub_depth = 0;
}

// Returns 1 when there is a block to work on: text in nc_line, a record in plugin_move, or a
// queued line, told by line_queue.answered. 0 does not by itself mean the end of the program, as a
// finished subprogram level and an alarm return it too; nc_end_state and nc_alarm tell them apart.
int nc_read_next_line(NcContext& nc)
{
    // 1. A paused run takes the same line again. A read that the replay answered held no line:
    // the replay is asked again, which may have moved on since.
    LineQueue& q = nc.line_queue;
    if (nc.nc_held_line) {
        nc.nc_held_line = 0;
        if (!q.answered) return 1;
    }
    q.answered = 0;

    // 2. The reader plug-in delivers a path record instead of text.
    if (nc.read_plugin_slot >= 0) {
        int32_t result = 0;
        nc_plugin_read_block(nc, result);
        if (nc.read_plugin_total) nc.host.progress_add(1);
        const int32_t line = nc.plugin_move.line;
        nc.nc_plugin_line = line;
        nc.nc_line_count = line != 0 ? line : nc.nc_line_count + 1;
        if (nc.state.compPhase == 0) nc.move.line = line != 0 ? line : nc.move.line + 1;
        if (result == 0) {
            nc.state.incremental = 0;
            set_end_state(nc);
            return 0;
        }
        return 1;
    }

    // 3. The read-ahead compensation replays queued lines.
    if (nc.ctl.preRead != 0) {
        if (nc.state.compPhase == 3 && q.replaying) {
            // Answers from the queue until its last line is reached. With three lines, indexes 0
            // and 1 are answered; at index 2 the advance below drops all but the last line, ends
            // the replay and lets a new line be read. The index is not moved when answering.
            if (q.count > 1 && q.index < q.count - 1) return q.answered = 1;
            nc_queue_advance(nc);
        } else if (nc.state.compPhase >= 4) {
            return q.answered = 1;
        }
    }

    // 4 to 7. Read, substitute, check; a skipped line is counted and the next one read.
    for (;;) {
        const int32_t depth = nc.nc_sub_depth;
        const bool fromMemory = depth >= 1 && depth <= 4 && nc.sub.level[size_t(depth)].inMemory;
        // A line that is too long ends the call like a missing one; alarm 8 is what tells them
        // apart.
        if (read_from_level(nc) <= 0) return 0;
        end_of_line_fix(nc.nc_line);
        // Lines held in memory were substituted when the program was loaded.
        if (nc.ctl.replaceCount > 0 && !fromMemory) {
            nc_apply_substitutions(nc.ctl, nc.nc_line);
            // A replacement can change the end of the line, so it is put in order again.
            end_of_line_fix(nc.nc_line);
        }
        // Checked after substitution, so the characters a replacement brings in count and those it
        // removes do not. The check also precedes block skip, so a line that would be skipped can
        // still raise an alarm.
        if (nc.ctl.checkChars) {
            int32_t column = 0;
            if (nc_check_line_chars(nc, nc.nc_line, column)) return 0;
        }
        if (!nc.ctl.blockSkip || !nc_block_skipped(nc.ctl, nc.nc_line)) break;
    }
    return 1;
}

// Only blanks may stand before the slash. A digit from 2 to 9 asks its own switch, so "/3 G0"
// looks at level 3; a slash with anything else after it, as in "/ G0" or "/1 G0", is skipped when
// level 0 or level 1 is on.
int nc_block_skipped(const ControllerDef& ctl, std::string_view line)
{
    size_t i = 0;
    while (i < line.size() && (line[i] == ' ' || line[i] == '\t')) ++i;
    if (i >= line.size() || line[i] != '/') return 0;
    char c = i + 1 < line.size() ? line[i + 1] : '\0';
    if (c >= '2' && c <= '9') return ctl.blockSkipLevel[size_t(c - '0')] ? 1 : 0;
    return ctl.blockSkipLevel[0] || ctl.blockSkipLevel[1] ? 1 : 0;
}

void nc_replace_span(std::string& line, size_t at, size_t keyLength, std::string_view replacement)
{
    // std::string::replace throws when the position lies past the end; a position equal to the
    // size is valid and appends.
    if (at > line.size()) return;
    line.replace(at, keyLength, replacement);
}

// Works in two passes: all matches are located in the unchanged line first and replaced
// afterwards, so replacement text is never searched for keys itself.
void nc_apply_substitutions(const ControllerDef& ctl, std::string& line)
{
    struct Match {
        size_t at;
        int32_t entry;
    };
    Match matches[30];
    int32_t count = 0;
    const int32_t entries = std::min<int32_t>(ctl.replaceCount, int32_t(std::min(ctl.replaceFrom.size(), ctl.replaceTo.size())));
    size_t i = 0;
    // At most 30 matches, the size of the array, are replaced in a line; later ones stay as
    // written.
    while (i < line.size() && count < 30) {
        int32_t found = -1;
        for (int32_t e = 0; e < entries; ++e) {
            const std::string& key = ctl.replaceFrom[size_t(e)];
            if (!key.empty() && i + key.size() <= line.size() &&
                equal_no_case(std::string_view(line).substr(i, key.size()), key)) {
                // The first entry in table order wins, not the longest key, so the order of the
                // table matters when one key begins with another.
                found = e;
                break;
            }
        }
        if (found < 0) {
            ++i;
            continue;
        }
        matches[count++] = {i, found};
        i += ctl.replaceFrom[size_t(found)].size() + 1;
    }
    // Replaced from left to right, each at its place shifted by the growth before it.
    std::ptrdiff_t growth = 0;
    for (int32_t m = 0; m < count; ++m) {
        const std::string& key = ctl.replaceFrom[size_t(matches[m].entry)];
        const std::string& to = ctl.replaceTo[size_t(matches[m].entry)];
        // Positions refer to the line before any replacement. If "AB" at 0 became "WXYZ", growth
        // is 2 and a match found at 5 is replaced at 7.
        nc_replace_span(line, size_t(std::ptrdiff_t(matches[m].at) + growth), key.size(), to);
        growth += std::ptrdiff_t(to.size()) - std::ptrdiff_t(key.size());
    }
}

// Returns 1 with the alarm, its column and its character set at the first offence, else 0. Columns
// count bytes from 1. An empty list of allowed characters permits everything, but the decimal
// points are checked even then.
int nc_check_line_chars(NcContext& nc, std::string_view line, int32_t& column)
{
    size_t n = line.size();
    for (int k = 0; k < 2 && n > 0 && (line[n - 1] == '\r' || line[n - 1] == '\n'); ++k) --n;
    if (n == 0) return 0;
    const std::string allowed = nc.ctl.checkChars ? *nc.ctl.checkChars : std::string();
    bool inComment = false;
    int32_t points = 0;
    for (size_t i = 0; i < n; ++i) {
        const char c = line[i];
        if (inComment) {
            // Text inside parentheses is exempt. The closing one falls through to the checks
            // below, so both parentheses must be among the allowed characters.
            if (c != ')') continue;
            inComment = false;
        }
        const int32_t col = int32_t(i + 1);
        if (!allowed.empty() && !(c >= '0' && c <= '9') && allowed.find(c) == std::string::npos) {
            nc.nc_alarm = 4;
            nc.nc_alarm_column = column = col;
            nc.nc_alarm_char = c;
            return 1;
        }
        if (c == '(') {
            inComment = true;
        } else if (c == '.') {
            // A word may hold one decimal point: "X1.2.3" raises alarm 5 at column 5, while in
            // "X1.5Y2.5" the Y starts the count again.
            if (++points > 1) {
                nc.nc_alarm = 5;
                nc.nc_alarm_column = column = col;
                nc.nc_alarm_char = c;
                return 1;
            }
        } else if ((c >= 'A' && c <= 'Z') || c == '#') {
            points = 0;
        }
    }
    return 0;
}

int nc_lineq_push(NcContext& nc)
{
    LineQueue& q = nc.line_queue;
    // Brings the count and both lists into agreement before appending, so the number and text of
    // an entry always share an index.
    const size_t n = size_t(std::clamp<int32_t>(q.count, 0, int32_t(std::min(q.line.size(), q.text.size()))));
    if (n == size_t(INT32_MAX)) return 0;
    q.line.resize(n + 1);
    q.text.resize(n + 1);
    q.text[n] = nc.nc_line;
    // The number counts within the subprogram when one is active, otherwise within the main
    // program.
    q.line[n] = nc.nc_sub_depth > 0 ? nc.nc_sub_line : nc.nc_line_count;
    q.count = int32_t(n + 1);
    return 1;
}

// Moves the replay to the next queued line. With three lines the index goes 0, 1, 2; the step
// after that keeps only the last line, as entry 0, and ends the replay. A queue of one line keeps
// it and just stops replaying.
void nc_queue_advance(NcContext& nc)
{
    LineQueue& q = nc.line_queue;
    const int32_t held = int32_t(std::min(q.line.size(), q.text.size()));
    if (q.count > held) q.count = held;
    if (q.count <= 0) {
        q.count = q.index = q.replaying = 0;
        return;
    }
    if (q.count == 1) {
        q.replaying = 0;
        q.index = 0;
    } else {
        q.index += 1;
        if (q.index > q.count - 1 || q.index < 0) {
            // Only the last line stays, as the first.
            const size_t last = size_t(q.count - 1);
            // At least two lines are held here, so last is never 0 and the string is not moved
            // onto itself.
            q.text[0] = std::move(q.text[last]);
            q.line[0] = q.line[last];
            q.text.resize(1);
            q.line.resize(1);
            q.count = 1;
            q.index = 0;
            q.replaying = 0;
        }
    }
    if (editor_connected(nc) && q.index > 0) follow_line(nc, q.line[size_t(q.index)]);
}

void nc_lineq_clear(LineQueue& q)
{
    q.count = q.index = q.replaying = 0;
    q.line.clear();
    q.text.clear();
}

// With read-ahead on, nc_line may already hold a later line than the one being executed, so number
// and text come from the queue while its index is valid. The last value is 1 for a queued line and
// 0 for the line just read.
NcExecutedLine nc_executed_line(const NcContext& nc)
{
    const LineQueue& q = nc.line_queue;
    if (nc.ctl.preRead != 0 && q.count > 0 && q.index >= 0 && q.index < q.count && size_t(q.index) < q.line.size() &&
        size_t(q.index) < q.text.size())
        return {q.line[size_t(q.index)], q.text[size_t(q.index)], 1};
    return {nc.nc_sub_depth > 0 ? nc.nc_sub_line : nc.nc_line_count, nc.nc_line, 0};
}

// Reads the whole program into memory, each line ending in NUL, and indexes its O sections.
// Returns 1 when the text is ready, at once if write time and size are unchanged, and 0 on
// failure.
int nc_load_program(NcContext& nc)
{
    ProgramMemory& mem = nc.program;
    // Time and size are taken before the read, so a write during or after it shows as a difference
    // at the next call.
    const int64_t time = def_file_write_time(nc.nc_path);
    std::error_code ec;
    const std::filesystem::path fsPath(path_find_case_insensitive(nc.nc_path));
    const uintmax_t size = std::filesystem::file_size(fsPath, ec);
    if (!ec && time != 0 && time == mem.nc_program_time && int64_t(size) == mem.nc_program_size) return 1;

    // Whatever was held goes; a failed load leaves nothing and is tried again next time.
    mem.nc_program_text.clear();
    // These values cannot match a real file, so every early return below leaves the program marked
    // as not loaded.
    mem.nc_program_time = 0;
    mem.nc_program_size = -1;
    mem.nc_main_length = 0;
    ProgramIndex& index = mem.index;
    index.count = 0;
    if (ec || size > uintmax_t(INT32_MAX) - 2) return 0;
    FILE* f = txt_fopen(nc.nc_path, "rb");
    if (!f) return 0;
    std::string raw;
    raw.reserve(size_t(size));
    char buffer[65536];
    size_t got;
    while ((got = std::fread(buffer, 1, sizeof buffer, f)) > 0) {
        // Tested again while reading, as the file may have grown since its size was taken; offsets
        // and lengths are kept in int32_t.
        if (raw.size() + got > size_t(INT32_MAX) - 2) {
            std::fclose(f);
            return 0;
        }
        raw.append(buffer, got);
    }
    // The error flag has to be fetched before fclose, after which the stream may not be used.
    const bool readError = std::ferror(f) != 0;
    std::fclose(f);
    if (readError) return 0;
    nc.sub.directory = nc_path_drive_dir(nc.nc_path);
    if (index.number.size() < size_t(kNcMaxSections)) {
        index.number.assign(size_t(kNcMaxSections), 0);
        index.length.assign(size_t(kNcMaxSections), 0);
        index.startLine.assign(size_t(kNcMaxSections), 0);
        index.offset.assign(size_t(kNcMaxSections), 0);
    }

    std::string& text = mem.nc_program_text;
    text.reserve(raw.size() + 1);
    int32_t state = 0;  // 0 main part, 1 after an end code, 2 inside an O section
    int32_t openNumber = 0, openOffset = 0, openStartLine = 0;
    // Records the open section up to endOffset, exclusive. "O1" and "M99" at offset 0 are stored
    // as 3 and 4 bytes with their NULs, giving a length of 7. Sections beyond kNcMaxSections are
    // not recorded.
    auto close_section = [&](size_t endOffset) {
        if (index.count >= kNcMaxSections) return;
        const size_t c = size_t(index.count);
        index.number[c] = openNumber;
        index.offset[c] = openOffset;
        index.startLine[c] = openStartLine;
        index.length[c] = int32_t(endOffset - size_t(openOffset));
        index.count += 1;
    };

    int32_t k = 0;
    size_t at = 0;
    std::string line;
    while (at < raw.size()) {
        size_t nl = raw.find('\n', at);
        const size_t next = nl == std::string::npos ? raw.size() : nl + 1;
        line.assign(raw, at, next - at);
        at = next;
        ++k;
        // Counts the main part in bytes of the file, before substitution and with line ends, up to
        // and including the line with the end code.
        if (index.count == 0 && state == 0) mem.nc_main_length += int32_t(line.size());
        if (nc.ctl.replaceCount > 0) nc_apply_substitutions(nc.ctl, line);
        const size_t nul = line.find('\0');
        if (nul != std::string::npos) line.resize(nul);
        while (!line.empty() && line.back() == '\n') line.pop_back();
        if (!line.empty() && line.back() == '\r') line.pop_back();
        const size_t lineOffset = text.size();
        text += line;
        text.push_back('\0');

        // What the line is: its first letter, with a leading N word stepped over.
        size_t i = 0;
        while (i < line.size() && !is_ascii_letter(line[i]) && line[i] != '(' && line[i] != ';') ++i;
        if (i < line.size() && (line[i] == 'N' || line[i] == 'n')) {
            size_t j = i + 1;
            while (j < line.size() && !is_ascii_letter(line[j])) ++j;
            i = j;
        }
        const char c = i < line.size() ? line[i] : '\n';
        const std::string_view rest = i < line.size() ? std::string_view(line).substr(i) : std::string_view();
        // An O word opens a section only after an end code, so the program's own number at its
        // head does not start one.
        if (c == 'O' && state != 0) {
            // A section that gave no M99 ends where the next one begins.
            if (state == 2) close_section(lineOffset);
            if (index.count < kNcMaxSections) {
                openNumber = num_parse_int(rest.substr(1));
                openOffset = int32_t(lineOffset);
                openStartLine = k - 1;
                state = 2;
            } else {
                // With the table full, the text is still stored but no longer indexed.
                state = 1;
            }
        } else if (c == 'M') {
            const std::string_view code = rest.substr(1, 2);
            if (code == "30" || code == "02") {
                if (state == 2) close_section(text.size());
                state = 1;
            } else if (code == "99" && state == 2) {
                // The closing line belongs to the section, hence the end after its NUL. An M99 in
                // the main part closes nothing and does not end that part.
                close_section(text.size());
                state = 1;
            }
        } else if (nc.ctl.dialect == kDialectOsp && rest.substr(0, 3) == "RTS" && state == 2) {
            close_section(text.size());
            state = 1;
        }
    }
    if (state == 2) close_section(text.size());
    // The stamp is set only after a complete load, so only then can the next call return early.
    mem.nc_program_time = time;
    mem.nc_program_size = int64_t(size);
    return 1;
}

// Returns the index of the section, where 0 is a valid hit, or -1. When a number occurs twice, the
// first one in the program is found.
int32_t nc_find_program_number(const ProgramIndex& index, int32_t number)
{
    const int32_t count = std::min<int32_t>(index.count, int32_t(index.number.size()));
    for (int32_t i = 0; i < count; ++i)
        if (index.number[size_t(i)] == number) return i;
    return -1;
}

void nc_plugin_read_block(NcContext& nc, int32_t& result)
{
    result = nc.host.plugin_read_path(nc.plugin_move);
    // The record's text is cut to 799 bytes here, before any caller sees it.
    if (nc.plugin_move.text.size() > 799) nc.plugin_move.text.resize(799);
    nc.plugin_move.result = result;
}
