// The mouse strokes over the work: the brush that paints the mark bit and the spatula that
// scrapes it off (mark strokes), and the welder, grinder and sandpaper that change the heights
// (editing strokes). Every stroke step records its point in the trace list, stamps the changed
// cells and redraws only the screen rectangle around them.
#pragma once
#include <array>
#include <cstdint>
#include <string_view>
#include <vector>

#include "view/pick.h"
#include "view/screen_grid.h"
#include "view/view_state.h"
#include "work/work_grid.h"

// The paint byte of each tool pen: pens 0 to 7 give their code in bits 1-3, pen 8 the mark bit.
constexpr std::array<uint8_t, 9> paint_patterns = {0, 2, 4, 6, 8, 10, 12, 14, PaintBits::mark};

// The paint byte of `pen`; a pen outside 0 to 8 (from the settings file) counts as pen 0.
uint8_t view_pen_pattern(int32_t pen);

// The grinder's level while no cell has fixed it.
constexpr float kGrindLevelUnset = 999999.0f;

// The editing tools by number.
enum EditTool : int32_t { kEditWeld = 1, kEditGrind = 2, kEditSand = 3 };

// What a stroke asks of the program around it.
struct StrokeHost {
    virtual ~StrokeHost() = default;
    // The grid cell under the cursor: 1 and the cell, or 0. Records the cursor as the last
    // mouse point and the one before as the previous point (PickState).
    virtual int cursor_cell(int32_t& column, int32_t& row) = 0;
    // Plays a sound held in memory; only called with SOUND on.
    virtual void play_sound(std::string_view name, bool looped) = 0;
    // Redraws the screen grid's dirty rectangle into the back buffer and onto the window.
    virtual void redraw_region() = 0;
    // The measured-position cells of the panel, and its work-extent cells.
    virtual void draw_status_position() = 0;
    virtual void draw_work_extents() = 0;
    // The grinding cursor.
    virtual void set_grinding_cursor() = 0;
    // The menu item of paint all (32789) enabled.
    virtual void enable_paint_all() = 0;
};

// The blocks a stroke reads and writes.
struct StrokeContext {
    WorkGrid& grid;
    ScreenGrid& screen;
    const ViewState& view;
    const DrawState& draw;
    PickState& pick;                      // the mouse points and the last stroke cell
    std::vector<TracePoint>& tracePoints; // kTracePointCount records
    std::vector<uint8_t>& tracePens;      // one pen byte per record
    int32_t& traceCount;
    const std::array<double, 3>& origin;  // the work-coordinate origin
    int32_t& paintedAll;                  // 1 after paint all, 0 after strip paint, 2 mixed
    int32_t& cutState;                    // the run's cut state: 4 draws red
    float& grindLevel;                    // kGrindLevelUnset until a grinder stroke fixes it
    bool sound = false;                   // SOUND on
    StrokeHost& host;
};

// One step of a mark stroke at the cursor with a brush `width` millimetres wide: `brush` paints,
// otherwise the spatula scrapes; `spatulaOn` is clear on the spatula's press, which only picks
// the start cell. Intermediate cells between the previous and the current cell are covered.
void view_trace_mark_stroke(StrokeContext& ctx, float width, bool brush, bool spatulaOn);

// One step of an editing stroke at the cursor: tool 1 welds (dz > 0), 2 grinds, 3 sands (dz < 0)
// with a brush `width` millimetres wide; the changed cells take the paint byte of `pen`.
void view_edit_stroke(StrokeContext& ctx, int32_t tool, float dz, float width, int32_t pen);

// Widens `dirty` by the screen points of the displayed facet corners around grid cell
// (column, row): a cell that is no displayed point has no screen point of its own.
void view_widen_by_facet_corners(DirtyRect& dirty, const ScreenGrid& screen, const WorkGrid& grid, int32_t column,
                                 int32_t row);
