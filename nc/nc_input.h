// NC line input: one line at a time into NcContext.nc_line, from the main program file, from a
// nested subprogram file, from an O section of the program held in memory, or as a path record
// of the reader plug-in. Every line is counted, shown to the external editor, rewritten by the
// controller's substitutions, checked against its character set and, under an optional block
// skip, dropped for the next one. Also the queue of raw lines of the read-ahead compensation and
// the loader and O-number index of the program held in memory.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>

#include "nc/nc_context.h"

// Longest physical line taken, in bytes without its line end. A line is read whole and
// delivered as one block; a longer one ends the program with alarm 8.
constexpr size_t kNcMaxLineLength = 65535;

// O sections indexed in the program held in memory.
constexpr int32_t kNcMaxSections = 1000;

// The drive and folder of a path: everything up to its last separator ("/" or "\"), empty when
// it has none. A "\" inside a double-byte CP932 character is not a separator.
std::string nc_path_drive_dir(std::string_view path);

// Opens the main program for reading and takes its folder (nc_path_drive_dir) as the folder of
// subprogram files;
// subprogram files still open are closed and the depth is 0. Returns 1, or 0 when it does not
// open (then no main program is open).
int nc_open_main_file(NcContext& nc, const std::string& path);

// The message of a main program that does not open: "The NC data does not exist.", or for a
// name that exists but is no regular file (a folder, a FIFO, a device) "The NC data cannot be
// opened: it is not a regular file."
struct NcOpenFailureText {
    const char* japanese;
    const char* english;
};
NcOpenFailureText nc_open_failure_text(const std::string& path);

// Closes the main program and every subprogram file still open.
void nc_close_input(NcContext& nc);

// Puts the next line into nc_line, always ending in one "\n". Returns 1, or 0 when there is
// none: the end of the program (end state set, distance mode absolute), the end of a
// subprogram file or memory section (the level is closed; the next call continues in the
// parent), a character-check alarm (4 or 5), a line longer than kNcMaxLineLength (alarm 8), or
// the reader plug-in's end. During a read-ahead replay 1 means: take the line from the queue.
int nc_read_next_line(NcContext& nc);

// 1 when the line is dropped by the optional block-skip switches: its first character after
// blanks and tabs is "/", and "/2" to "/9" test switch 2 to 9, anything else switches 0 and 1.
int nc_block_skipped(const ControllerDef& ctl, std::string_view line);

// Applies the substitution table to the line: a left-to-right scan takes, at each position,
// the first entry whose text matches without regard to case and resumes one character after
// the end of the match; at most 30 matches per line, each replaced once.
void nc_apply_substitutions(const ControllerDef& ctl, std::string& line);

// Replaces `keyLength` characters at `at` by the replacement, moving the rest of the line.
void nc_replace_span(std::string& line, size_t at, size_t keyLength, std::string_view replacement);

// Character check: 1 with alarm 4 (a character outside the allowed list, digits always
// allowed) or 5 (a second decimal point in one word) and the column set, else 0. Comments are
// not checked; trailing line ends are ignored.
int nc_check_line_chars(NcContext& nc, std::string_view line, int32_t& column);

// Appends the current line and its line number (the physical line count, or inside a
// subprogram the line within it) to the line queue, which grows as needed. Returns 1.
int nc_lineq_push(NcContext& nc);

// Moves the queue's read index on; past the last line only that line is kept, as slot 0, and
// the replay ends. While a run is in progress and the editor follows the program, it is told the
// queued line at the new index (above 0).
void nc_queue_advance(NcContext& nc);

// Empties the queue and ends its replay.
void nc_lineq_clear(LineQueue& q);

// The block being executed, as the panel, the stop modes and the external editor follow it:
// while the read-ahead compensation holds lines, the queued line at the replay index; otherwise
// the line just read (its line number inside a subprogram when one runs). `queued` tells which.
struct NcExecutedLine {
    int32_t line = 0;
    std::string_view text;  // with its line end
    int32_t queued = 0;
};
NcExecutedLine nc_executed_line(const NcContext& nc);

// (Re)loads the program held in memory from nc_path when the file's write time or size
// changed, and rebuilds the O index. Returns 1 (loaded or unchanged), or 0 when the file cannot
// be read (then nothing is held and the next call tries again).
int nc_load_program(NcContext& nc);

// The section index of O number `number`, or -1.
int32_t nc_find_program_number(const ProgramIndex& index, int32_t number);

// Calls the reader plug-in for the next record into NcContext.plugin_move; `result` 0 means
// the program has ended (also when no plug-in is there to ask).
void nc_plugin_read_block(NcContext& nc, int32_t& result);
