// Information panel: the fixed frame of the main window around the work view. A column 140 pixels
// wide at the left shows the controller name, the control point with its step buttons, the
// offset and work-coordinate buttons, the stop-mode buttons, the measured data and the work
// extents; a strip 15 pixels high along the top shows the NC program and, during a run or a pick,
// the current NC line.
//
// Every part is first built as status cells (platform/status_cell.h), plain data computed from
// the panel state and its inputs, and then handed to a painter. The painter draws on the window
// surface; without one (batch mode) nothing is drawn. The cell rectangles are the PanelCells of
// the settings, which the click handling hit-tests.
#pragma once
#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "core/controller.h"
#include "core/settings.h"
#include "nc/nc_state.h"
#include "platform/status_cell.h"
#include "work/work_grid.h"

// What the top strip shows.
enum NcStripMode : int32_t {
    StripNoProgram = 0,  // start-up, no NC program
    StripProgram = 1,    // an NC program is selected, or a pick ended
    StripRunLine = 2,    // a run reads a block
    StripNotCut = 3,     // the picked cell was not cut by the selected program
    StripNoLine = 4,     // the pick found no cell
    StripPickBlank = 5,  // blink phase of the NC-line pick
    StripPickLine = 6,   // the NC-line pick shows the line
};

constexpr int32_t kPanelLabelRight = 220;   // the NC label/text boundary outside sub-programs
constexpr size_t kPanelLineBytes = 255;     // the panel's copy of an NC line
constexpr int32_t kCursorFindLine = 5;      // the cursor mode that finds the NC line of a cell

// Panel state that other parts write and the panel reads.
struct InfoPanelState {
    int32_t nc_strip_mode = StripNoProgram;
    int32_t panel_line_number = 0;   // the displayed line number
    int32_t panel_picked_line = 0;   // the picked line; negative for a line of a generated move
    std::string panel_nc_line;       // the panel's copy of the current NC line, as read
    int32_t panel_cp_toggle = 1;     // 1 control point as programmed, 0 in machine coordinates
    int32_t panel_measure_toggle = 1;  // 1 measured point in work coordinates, 0 machine
    int32_t go_esc_blink = 0;        // flipped by the paused-run timer
    int32_t triad_x = 0, triad_y = 0;  // the axis triad's anchor, set by the whole-panel draw
};

// What the panel reads of the rest of the program.
struct PanelInputs {
    PanelInputs(const ControllerDef& c, const WorkGrid& w, const NcState& s, const NcMove& m)
        : ctl(c), work(w), nc(s), move(m)
    {
    }
    const ControllerDef& ctl;  // name and its colours, units per millimetre, axis letters
    const WorkGrid& work;      // pitch, extents; shape 0 means no work
    double setting_pitch = 0;  // PITCH(WORK), shown without a work when above 0
    const NcState& nc;         // the control point, the work origin in use, the work system number
    const NcMove& move;        // the current move (also the picked line's move of a read plug-in)
    int32_t client_width = 0, client_height = 0;

    // The NC strip.
    std::string nc_path;
    int32_t sub_depth = 0;        // 0 the main program
    std::string sub_name;         // the sub-program's name at that depth
    int32_t read_ahead = 0;       // blocks are read ahead: the queued line is the one executed
    int32_t queued_line = 0;
    std::string queued_text;
    int32_t read_plugin = 0;      // a read plug-in is selected

    // The run.
    int32_t run_mode = 0;         // RunMode: 0 none, 1 M00, 2 M01, 3 single block, 4 stop lines
    int32_t paused = 0;
    int32_t waiting_for_file = 0; // the paused run waits for a wait file

    // The measuring picks.
    int32_t cursor_mode = 11;
    int32_t point_count = 0;           // the measured point count
    std::array<float, 3> last_point{};  // the point the last pick wrote, in work coordinates
    std::array<double, 7> measure{};    // delta X, Y, Z, distance, R(X), R(Y), R(3PT)

    // The offset-exchange module.
    int32_t sync_enabled = 1;     // its enable flag
    int32_t sync_get = 0, sync_put = 0;  // it offers GET and PUT
};

using TextWidth = std::function<int32_t(std::string_view)>;

// A coordinate-like value by the controller's units per millimetre, right-aligned: 1000 gives
// "\t\t%9.3f", 100 "\t\t%8.2f", any other value "\t\t%10.4f".
std::string panel_format_value(int32_t units_per_mm, double value);

// The colour of the panel's texts: the controller name's text colour.
uint32_t panel_text_colour(const ControllerDef& ctl);

// One cell of the panel in its texts' colour: a button drawn pressed (sunken) or released
// (raised), or a value.
StatusCell panel_cell(const Rect32& rect, std::string text, StatusBorder border, const ControllerDef& ctl);

// The pitch the work row shows: the work's, or PITCH(WORK) while no work is held.
double panel_shown_pitch(const PanelInputs& in);

// Copies a run's current NC line and its displayed line number and shows them (mode 2).
void panel_show_run_line(InfoPanelState& state, std::string_view line, int32_t line_number);

// ---- the cells ----

// The whole panel in drawing order; sets the column's bottom, the NC text cell's right edge and
// the axis-triad anchor from the client size.
std::vector<StatusCell> panel_info_cells(PanelCells& cells, InfoPanelState& state, const PanelInputs& in,
                                         const TextWidth& width);
// The top strip for the current mode. It moves the NC label/text boundary and, by mode, resets
// the displayed and picked line numbers.
std::vector<StatusCell> panel_nc_cells(PanelCells& cells, InfoPanelState& state, const PanelInputs& in,
                                       const TextWidth& width);
// The control-point values: all three with `force`, else the axes on which the current move's
// start and end differ.
std::vector<StatusCell> panel_control_point_cells(const PanelCells& cells, const InfoPanelState& state,
                                                  const PanelInputs& in, bool force);
// The control-point axis labels.
std::vector<StatusCell> panel_value_cells(const PanelCells& cells, const InfoPanelState& state, const PanelInputs& in);
// The measured-data axis labels (rows 2 to 4).
std::vector<StatusCell> panel_axis_label_cells(const PanelCells& cells, const InfoPanelState& state,
                                               const PanelInputs& in);
// The stop-mode, GO and ESC cells.
std::vector<StatusCell> panel_run_mode_cells(const PanelCells& cells, const InfoPanelState& state,
                                             const PanelInputs& in);
// The measured point count and the last point (value rows 1 to 4).
std::vector<StatusCell> panel_position_cells(const PanelCells& cells, const InfoPanelState& state,
                                             const PanelInputs& in);
// The measurement rows 5 to 11.
std::vector<StatusCell> panel_measure_cells(const PanelCells& cells, const PanelInputs& in);
// The two gaps to the basic model at a picked cell in value rows 7 and 8: state 0 the values,
// 1 "-", 2 "none"; any other state gives no cells.
std::vector<StatusCell> panel_cell_text_cells(const PanelCells& cells, const PanelInputs& in, int32_t state,
                                              double gap_a, double gap_b);
// The work extents, or "undefined" without a work.
std::vector<StatusCell> panel_work_extent_cells(const PanelCells& cells, const PanelInputs& in);

// ---- drawing ----

// The panel as the window draws it; a null painter draws nothing.
struct InfoPanel {
    PanelCells& cells;
    InfoPanelState& state;
    StatusPainter* painter = nullptr;
};

void draw_info_panel(InfoPanel& panel, const PanelInputs& in);
void draw_panel_nc_cells(InfoPanel& panel, const PanelInputs& in);
void draw_panel_control_point(InfoPanel& panel, const PanelInputs& in, int32_t force);
void draw_panel_value_cells(InfoPanel& panel, const PanelInputs& in);
void draw_panel_axis_labels(InfoPanel& panel, const PanelInputs& in);
void draw_panel_run_modes(InfoPanel& panel, const PanelInputs& in);
void draw_status_position(InfoPanel& panel, const PanelInputs& in);
void draw_status_measure(InfoPanel& panel, const PanelInputs& in);
void draw_panel_cell_text(InfoPanel& panel, const PanelInputs& in, int32_t state, double gap_a, double gap_b);
void draw_panel_work_extents(InfoPanel& panel, const PanelInputs& in);
