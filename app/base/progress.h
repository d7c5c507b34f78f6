// Progress display of long operations (runs, the NC check, reading NC programs, loading and
// offsetting the work). The operation advances a counter towards a total; the display shows the
// per-mille value as "%5.1f%", and changes only when that value grows. Outside batch mode it is
// the progress window at the top-left corner of the view; in batch mode the percentage goes into
// the main window's title as "caption:%5.1f%", at most about every 700 ms. One display at a time:
// callers open, advance, update and close in that order.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/progress_window.h"
#include "platform/window.h"

// How the total of a display is found.
enum ProgressTotalKind : int32_t {
    ProgressFileSize = 0,        // the size in bytes of the named file (also any unknown kind)
    ProgressCount = 1,           // the count given
    ProgressPluginBlocks = 2,    // the active read plug-in's total block count for the named file
    ProgressMemoryLines = 1000,  // the line count of the NC program held in memory
};

// What the display asks of the read plug-in and of the NC program held in memory. The plug-in
// host and the NC interpreter implement it; the defaults answer "none".
struct ProgressSources {
    virtual ~ProgressSources() = default;
    // A read plug-in is selected.
    virtual bool read_plugin_active() { return false; }
    // The selected read plug-in reports a total block count.
    virtual bool read_plugin_has_total() { return false; }
    virtual uint64_t read_plugin_total(const std::string& /*path*/) { return 0; }
    // The NC program is held in memory, and its line count.
    virtual bool program_in_memory() { return false; }
    virtual uint64_t program_line_count() { return 0; }
};

// What the display works with; the shell sets it up once and keeps view_rect current.
struct ProgressLinks {
    Platform* platform = nullptr;      // the clock; in batch mode the window whose title shows it
    ProgressWindow* window = nullptr;  // the progress window outside batch mode
    ProgressSources* sources = nullptr;
    int32_t batch_mode = 0;
    std::string progress_name;         // PROGRESS NAME (at most 24 characters), empty when not set
    Rect view_rect;                    // the work view: the window opens at its top-left corner
    int32_t frame_border = 0;          // half of (outer width - client width) of the main window
    int32_t composition_on = 0;        // desktop composition: the corner moves by half the border
};

// Interval limit of the batch title: at most 1000 growths happen per display, so a larger
// interval never comes round and the product with 700 stays far inside 64 bits.
constexpr int64_t kProgressMaxInterval = 1001;

struct ProgressState {
    ProgressLinks links;
    int32_t open = 0;                  // a display is open
    uint64_t progress_counter = 0;     // work done, in the unit of the total
    uint64_t progress_total = 1;       // at least 1
    double scale = 0.001;              // 1000 / total
    int32_t last_shown = 0;            // the per-mille value last shown
    int32_t shown = 0;                 // the 0.0 % display was made
    std::string caption;               // the operation's caption as shown
    // Batch title throttling.
    int64_t interval = 1;              // growths between two title changes
    int64_t calls = 0;                 // growths counted since the last change
    uint32_t last_time = 0;            // clock (ms) at the last change
};

// Starts a display: the total by `kind` (`count` for ProgressCount, else from `path` or the
// sources), counts of 0 or 1 giving a total of 1; the caption in the active language.
void dlg_progress_open(ProgressState& progress, int32_t kind, uint64_t count, const std::string& path,
                       std::string_view caption_ja, std::string_view caption_en);

// Starts a display for reading the NC program at `path`: with a read plug-in that reports a total
// block count, by that count; with a read plug-in without one, only in batch mode and by file
// size; without a read plug-in, by the memory program's line count when the program is held in
// memory and has lines, else by the file size.
void dlg_progress_open_for_plugin(ProgressState& progress, const std::string& path, std::string_view caption_ja,
                                  std::string_view caption_en);

void dlg_progress_add(ProgressState& progress, uint64_t n);
void dlg_progress_step(ProgressState& progress);
uint64_t dlg_progress_count(const ProgressState& progress);

// The per-mille value of the counter: counter x scale + 0.5, truncated, at most 1000.
int32_t dlg_progress_per_mille(const ProgressState& progress);

// Updates the display once. Nothing happens while no display is open.
void dlg_progress_tick(ProgressState& progress);
// dlg_progress_tick, unless a read plug-in without a total block count is active.
void dlg_progress_update(ProgressState& progress);

// Moves the progress window back to the view corner and shows it (after a resize).
void dlg_progress_place(ProgressState& progress);

// Ends the display; the progress window is destroyed. In batch mode the title keeps the last
// percentage until something else sets it.
void dlg_progress_close(ProgressState& progress);
// dlg_progress_close, unless a read plug-in without a total block count is active.
void dlg_progress_close_for_plugin(ProgressState& progress);

// What the progress window's procedure receives.
enum class ProgressMsg : int32_t {
    InitDialog,  // the window was made: bar range 0 to 1001, nothing shown yet
    Tick,        // show the counter when it grew (the first time always)
};
void dlg_progress_proc(ProgressState& progress, ProgressMsg msg);

// The client point where the progress window opens.
Point dlg_progress_corner(const ProgressLinks& links);
