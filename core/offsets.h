// Offset memories of the controller definition: tool radius and length offsets by D and H
// number, the feed table by F number, the work offsets and the reference points. The controller
// reader fills them from MEMORY lines; the write-back puts the tool or the work offsets back into
// the file through a new copy and a ".bak" backup, keeping every other line.
#pragma once
#include <array>
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>

#include "core/deffile.h"

struct ControllerDef;

constexpr int32_t kToolOffsetCount = 1000;  // D and H numbers 0 to 999
constexpr int32_t kFeedTableCount = 1000;
constexpr int32_t kWorkOffsetCount = 201;   // 0 common, 1 to 6 G54 to G59, 7 on extended

struct ToolOffsetMemory {
    std::array<float, 1000> dGeometry{}, dWear{};  // radius, by D number
    std::array<float, 1000> hGeometry{}, hWear{};  // length, by H number
};

struct WorkOffsetTable {
    // Entry 0 the common offset (EXOFS), 1 to 6 G54 to G59, 7 onward the extended systems.
    std::array<std::array<double, 3>, 201> offset{};
    std::array<std::array<double, 3>, 201> local{};  // G52 offset per work system
    std::array<double, 3> g92Shift{};
};

struct OffsetMemories {
    ToolOffsetMemory toolOffsets;
    WorkOffsetTable workOffsets;
    std::array<float, 1000> feedTable{};  // by F number; kept over controller reads
    std::array<int32_t, 4> refPointDefined{};
    std::array<std::array<float, 3>, 4> refPoint{};  // reference points 1 to 4; kept over reads
};

// Before a controller read: the four tool tables, the work offsets and the local offsets and the
// reference-point flags are cleared; the feed table and the reference coordinates are kept.
void ctl_clear_offset_memories(OffsetMemories& mem);

// A MEMORY line (from "MEMORY" on) or a line beginning with D, H or F directly followed by a
// digit: fills the table entry it names. Returns 1 when the line was one of these forms (even
// when its index lies outside the table and it changes nothing), else 0.
int ctl_read_memory_line(std::string_view line, OffsetMemories& mem);

// The file operations of a write-back, replaceable so that a test can make any of them fail.
struct CtlWriteOps {
    virtual ~CtlWriteOps() = default;
    virtual FILE* open_read(const std::string& path);
    // Creates a new file exclusively beside `target` under a temporary name of that target,
    // stored in `made`.
    virtual FILE* open_temp_beside(const std::string& target, std::string& made);
    virtual bool write(FILE* f, std::string_view bytes);
    virtual bool close(FILE* f);  // flushes and closes; false when either fails
    virtual bool rename(const std::string& from, const std::string& to);
    virtual void remove(const std::string& path);
};

// Rewrites the D (which 0) or H (which 1) lines of the controller file with the held tables:
// each such line is replaced by the line of its number (or dropped when that entry is 0), the
// numbers without a line are appended, every other line is kept byte for byte. The old file
// becomes the ".bak" copy. Returns 1, or 0 when a file could not be read, written or renamed;
// then the controller file and its ".bak" copy are as they were.
int ctl_save_tool_offsets(int which, const std::string& controller_path, const ControllerDef& ctl,
                          const OffsetMemories& mem, DefFileState& files, CtlWriteOps* ops = nullptr);

// The same for the work offsets: the WK and G5 lines are replaced, the entries 1 to 200 without a
// line are appended (as G54 to G59 lines in the common dialect, else as WK lines).
int ctl_save_work_offsets(const std::string& controller_path, const ControllerDef& ctl, const OffsetMemories& mem,
                          DefFileState& files, CtlWriteOps* ops = nullptr);
