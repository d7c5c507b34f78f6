// Information panel: its cells as data, and their drawing through a status-cell painter.
#include "view/info_panel.h"

#include <algorithm>
#include <cmath>

#include "core/lang.h"
#include "platform/numtext.h"
#include "platform/textcode.h"

namespace {

// Builds the information panel as lists of StatusCell values from the cell rectangles, the kept
// panel state and the current inputs, then hands them to a painter. The panel_*_cells functions
// build the lists; each draw function returns at once without a painter, moves the NC text cell's
// right edge to the client width and paints the result of one builder. panel_info_cells joins the
// partial builders into the whole panel, so full and partial redraws share their formatting.
// Building is not free of side effects: panel_nc_cells and panel_info_cells also change rectangles
// and state.
constexpr uint32_t kPickRed = status_rgb(255, 0, 0);
constexpr uint32_t kPickYellow = status_rgb(255, 255, 0);

StatusRect to_rect(const Rect32& r) { return StatusRect{r.left, r.top, r.right, r.bottom}; }

StatusCell status(const Rect32& r, std::string text, StatusBorder border, const PanelInputs& in)
{
    return panel_cell(r, std::move(text), border, in.ctl);
}

StatusCell raised(const Rect32& r, std::string text, const PanelInputs& in)
{
    return status(r, std::move(text), StatusBorder::Raised, in);
}

StatusCell sunken(const Rect32& r, std::string text, const PanelInputs& in)
{
    return status(r, std::move(text), StatusBorder::Sunken, in);
}

// Makes a text cell with its own alignment and colour, whereas the bordered cells take their
// colour from the controller definition.
StatusCell plain_text(const Rect32& r, std::string text, TextAlign align, uint32_t colour)
{
    StatusCell c;
    c.kind = StatusKind::Text;
    c.rect = to_rect(r);
    c.text = std::move(text);
    c.align = align;
    c.text_colour = colour;
    return c;
}

// Takes the source by value and moves the texts out of it, so callers can pass a builder's result
// directly.
void append(std::vector<StatusCell>& to, std::vector<StatusCell> from)
{
    to.insert(to.end(), std::make_move_iterator(from.begin()), std::make_move_iterator(from.end()));
}

std::string axis_letter(const ControllerDef& ctl, int k) { return std::string(1, ctl.axisName[size_t(k)]); }

// An NC line as the user reads it: without its line end, decoded from CP932 when it is not UTF-8.
std::string shown_line(std::string_view line)
{
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.remove_suffix(1);
    // All trailing line-end characters are gone by now: "G0X1\r\n" is decoded as "G0X1", and a
    // line of line ends alone gives an empty text.
    return text_for_display(line);
}

// The move of a read plug-in in the strip: mode 2 with its feed, mode 6 without.
std::string plugin_move_text(const NcMove& m, bool with_feed)
{
    const double x = m.end[0], y = m.end[1], z = m.end[2];
    if (with_feed) {
        // A rapid move shows no feed even in this form. A motion number outside 0..3 is shown as
        // OTHER.
        switch (m.motion) {
        case 0: return num_format("RAPID:%9.3f,%9.3f,%9.3f", x, y, z);
        case 1: return num_format("LINE:%9.3f,%9.3f,%9.3f , FEED=%9.3f", x, y, z, m.feed);
        case 2: return num_format("ARC(CW):%9.3f,%9.3f,%9.3f , FEED=%9.3f", x, y, z, m.feed);
        case 3: return num_format("ARC(CCW):%9.3f,%9.3f,%9.3f , FEED=%9.3f", x, y, z, m.feed);
        default: return num_format("OTHER:%9.3f,%9.3f,%9.3f , FEED=%9.3f", x, y, z, m.feed);
        }
    }
    // The words are padded to nine characters so that the coordinates start at the same character
    // for every kind of move.
    switch (m.motion) {
    case 0: return num_format("RAPID    %9.3f,%9.3f,%9.3f", x, y, z);
    case 1: return num_format("LINE     %9.3f,%9.3f,%9.3f", x, y, z);
    case 2: return num_format("ARC(CW)  %9.3f,%9.3f,%9.3f", x, y, z);
    case 3: return num_format("ARC(CCW) %9.3f,%9.3f,%9.3f", x, y, z);
    default: return num_format("OTHER    %9.3f,%9.3f,%9.3f", x, y, z);
    }
}

// The label and the text cell share one edge; moving both sides together prevents a gap or an
// overlap.
void set_boundary(PanelCells& cells, int32_t right)
{
    cells.ncLabel.right = right;
    cells.ncText.left = right;
}

void paint(InfoPanel& panel, const std::vector<StatusCell>& cells)
{
    // An empty list is normal, for example when a move changes no axis or the strip mode is
    // unknown, and the painter is then not called.
    if (panel.painter && !cells.empty()) panel.painter->paint(cells);
}

TextWidth painter_width(InfoPanel& panel)
{
    // The callable keeps the painter pointer, not the panel, so it must not outlive the painter.
    // Without a painter every width is 0.
    StatusPainter* p = panel.painter;
    return [p](std::string_view text) { return p ? p->text_width(text) : 0; };
}

// What taking the drawing context does to the panel: the NC text cell ends at the client's edge.
void begin(InfoPanel& panel, const PanelInputs& in) { panel.cells.ncText.right = in.client_width; }

}  // namespace

// The units select only the number of decimals; the value is not scaled. For 12.5, 1000 gives
// 12.500, 100 gives 12.50 and any other number gives 12.5000.
std::string panel_format_value(int32_t units, double value)
{
    if (units == 1000) return num_format("\t\t%9.3f", value);
    if (units == 100) return num_format("\t\t%8.2f", value);
    return num_format("\t\t%10.4f", value);
}

// The cell's kind and alignment stay at the StatusCell defaults; only the rectangle, text, border
// and text colour are set.
StatusCell panel_cell(const Rect32& rect, std::string text, StatusBorder border, const ControllerDef& ctl)
{
    StatusCell c;
    c.rect = to_rect(rect);
    c.text = std::move(text);
    c.border = border;
    c.text_colour = panel_text_colour(ctl);
    return c;
}

double panel_shown_pitch(const PanelInputs& in)
{
    // Shape 0 means no work is defined, so a positive pitch from the settings is shown instead. A
    // setting of 0 or less falls back to the grid's own pitch, as does any defined work.
    return in.work.shape == 0 && in.setting_pitch > 0 ? in.setting_pitch : in.work.pitch;
}

// The first three entries of nameColour are the text colour; entries 3 to 5 are the background of
// the controller name.
uint32_t panel_text_colour(const ControllerDef& ctl)
{
    return status_rgb(ctl.nameColour[0], ctl.nameColour[1], ctl.nameColour[2]);
}

// Only records the line and switches the strip mode; nothing is painted until the NC cells are
// drawn. The line is stored undecoded and cut to the byte limit, and panel_nc_cells decodes it for
// display.
void panel_show_run_line(InfoPanelState& state, std::string_view line, int32_t line_number)
{
    state.panel_nc_line = text_cut_bytes(line, kPanelLineBytes);
    state.panel_line_number = line_number;
    state.nc_strip_mode = StripRunLine;
}

// Chooses the label and text of the NC strip by nc_strip_mode. The program and run-line modes also
// set the boundary between the two cells; the others keep the boundary set last. An unknown mode
// returns no cells, so the strip on screen stays as it is.
std::vector<StatusCell> panel_nc_cells(PanelCells& cells, InfoPanelState& st, const PanelInputs& in,
                                       const TextWidth& width)
{
    cells.ncText.right = in.client_width;
    std::vector<StatusCell> out;
    switch (st.nc_strip_mode) {
    case StripNoProgram:
        out.push_back(sunken(cells.ncLabel, ui_text("\tNCﾃﾞｰﾀ\t", "\tNcdata\t"), in));
        out.push_back(sunken(cells.ncText, ui_text("- 未選択 -", "- Not Selected -"), in));
        break;
    case StripProgram:
        set_boundary(cells, kPanelLabelRight);
        out.push_back(sunken(cells.ncLabel, ui_text("\tNCﾃﾞｰﾀ\t", "\tNcdata\t"), in));
        out.push_back(sunken(cells.ncText, text_for_display(in.nc_path), in));
        st.panel_line_number = 1;
        st.panel_picked_line = 0;
        break;
    case StripRunLine: {
        // While reading ahead, the label number comes from the queued line instead of the line
        // recorded by panel_show_run_line.
        const int32_t number = in.read_ahead ? in.queued_line : st.panel_line_number;
        if (in.sub_depth > 0) {
            const std::string name = text_for_display(in.sub_name);
            // The label widens for a long subprogram name but never ends left of kPanelLabelRight.
            // A name 90 wide asks for an edge at 240; without a width function the name counts as
            // 0 and the request is 150.
            set_boundary(cells, std::max((width ? width(name) : 0) + 150, kPanelLabelRight));
            out.push_back(sunken(cells.ncLabel, "\t\t" + name, in));
        } else {
            set_boundary(cells, kPanelLabelRight);
            out.push_back(sunken(cells.ncLabel, num_format("\t\t%d:", number), in));
        }
        std::string text;
        // With a read plug-in the move itself is shown, so neither the NC line nor the
        // subprogram's line number appears in the text cell.
        if (in.read_plugin) {
            text = plugin_move_text(in.move, true);
        } else {
            text = shown_line(in.read_ahead ? std::string_view(in.queued_text) : std::string_view(st.panel_nc_line));
            if (in.sub_depth > 0) text = num_format("%8d:", st.panel_line_number) + text;
        }
        out.push_back(sunken(cells.ncText, std::move(text), in));
        st.panel_picked_line = 0;
        break;
    }
    // Leaves panel_picked_line as it is, whereas StripNoLine below clears it.
    case StripNotCut:
        out.push_back(sunken(cells.ncLabel, "", in));
        out.push_back(sunken(cells.ncText, ui_text("そこは選択中のNCデータで切削されていません", "Not Cut"), in));
        break;
    case StripNoLine:
        out.push_back(sunken(cells.ncLabel, "", in));
        out.push_back(sunken(cells.ncText, "-", in));
        st.panel_picked_line = 0;
        break;
    case StripPickBlank:
        out.push_back(sunken(cells.ncLabel, "", in));
        out.push_back(sunken(cells.ncText, "", in));
        break;
    case StripPickLine: {
        // A negative number marks a line of a move the interpreter generated.
        const int32_t picked = st.panel_picked_line;
        // Yellow marks generated moves and red marks lines of the program itself; the sign is then
        // dropped, so -120 is shown as "120: " in yellow.
        const uint32_t colour = picked < 0 ? kPickYellow : kPickRed;
        // Widened before negating, because the magnitude of the lowest int32_t value does not fit
        // in 32 bits.
        const int64_t magnitude = picked < 0 ? -int64_t(picked) : int64_t(picked);
        // The empty sunken cell supplies the frame and must come first; the coloured number is
        // drawn over it in the same rectangle.
        out.push_back(sunken(cells.ncLabel, "", in));
        out.push_back(plain_text(cells.ncLabel, num_format("%lld: ", static_cast<long long>(magnitude)),
                                 TextAlign::Right, colour));
        if (in.read_plugin) {
            // A plug-in move uses the normal text colour, so one cell is enough; an NC line needs
            // the empty frame with coloured text on top.
            out.push_back(sunken(cells.ncText, plugin_move_text(in.move, false), in));
        } else {
            out.push_back(sunken(cells.ncText, "", in));
            out.push_back(plain_text(cells.ncText, shown_line(st.panel_nc_line), TextAlign::Left, colour));
        }
        break;
    }
    default: break;
    }
    return out;
}

// Shows the tool position on each axis. Without force, only axes on which the current move starts
// and ends at different values get a cell, so a move along X alone returns one.
std::vector<StatusCell> panel_control_point_cells(const PanelCells& cells, const InfoPanelState& st,
                                                  const PanelInputs& in, bool force)
{
    std::vector<StatusCell> out;
    for (int k = 0; k < 3; ++k) {
        const size_t i = size_t(k);
        if (!force && in.move.start[i] == in.move.end[i]) continue;
        double value = in.nc.toolPosition[i];
        // Toggle 0 shows the position with the origin added: position 5 with origin 100 gives 105.
        // The "m" in the labels of panel_value_cells follows the same toggle.
        if (st.panel_cp_toggle == 0) value += in.nc.origin[i];
        out.push_back(sunken(cells.axisValue[i], panel_format_value(in.ctl.unitsPerMm, value), in));
    }
    return out;
}

// Builds the three axis labels, not the numbers beside them. The "m" suffix appears at toggle 0,
// so a change of the toggle needs both these labels and the control-point values redrawn.
std::vector<StatusCell> panel_value_cells(const PanelCells& cells, const InfoPanelState& st, const PanelInputs& in)
{
    std::vector<StatusCell> out;
    for (int k = 0; k < 3; ++k) {
        std::string label = "\t" + axis_letter(in.ctl, k);
        if (st.panel_cp_toggle == 0) label += "m";
        out.push_back(sunken(cells.axisLabel[size_t(k)], std::move(label), in));
    }
    return out;
}

std::vector<StatusCell> panel_axis_label_cells(const PanelCells& cells, const InfoPanelState& st,
                                               const PanelInputs& in)
{
    // The "w" suffix needs both the measure toggle at 1 and a work index other than 0; in every
    // other case the labels end in "m".
    const bool work_system = st.panel_measure_toggle == 1 && in.nc.workIndex != 0;
    std::vector<StatusCell> out;
    for (int k = 0; k < 3; ++k)
        out.push_back(sunken(cells.measuredLabel[size_t(2 + k)], "\t" + axis_letter(in.ctl, k) + (work_system ? "w" : "m"),
                             in));
    return out;
}

std::vector<StatusCell> panel_run_mode_cells(const PanelCells& cells, const InfoPanelState& st,
                                             const PanelInputs& in)
{
    std::vector<StatusCell> out;
    // The button of the current run mode looks pressed and the others raised. The modes tested are
    // 2, 3, 4 and 0, so with any other number all four stay raised.
    auto mode_cell = [&](const Rect32& r, const char* text, int32_t mode) {
        out.push_back(status(r, text, in.run_mode == mode ? StatusBorder::Sunken : StatusBorder::Raised, in));
    };
    mode_cell(cells.m01StopButton, "\tM01", 2);
    mode_cell(cells.singleBlockButton, ui_text("\tｼﾝｸﾞﾙ", "\tSingle"), 3);
    mode_cell(cells.definedStopsButton, ui_text("\t指定", "\tDefine"), 4);
    mode_cell(cells.nonStopButton, ui_text("\tﾉﾝｽﾄｯﾌﾟ", "\tNone"), 0);
    if (in.paused) {
        // While waiting for a file no GO or ESC cell is returned, so what is on screen there is
        // not repainted.
        if (in.waiting_for_file) return out;
        // The blink flag swaps the caption for an empty one while the raised frame stays. The flag
        // is only read here; the caller has to flip it.
        out.push_back(raised(cells.goButton, st.go_esc_blink ? "\tGO" : "\t", in));
        out.push_back(raised(cells.escButton, st.go_esc_blink ? "\tESC" : "\t", in));
    } else {
        // Drawn with the right-to-left reading flag, which keeps the sunken edge.
        out.push_back(sunken(cells.goButton, "\t ", in));
        out.push_back(sunken(cells.escButton, "\t ", in));
    }
    return out;
}

std::vector<StatusCell> panel_position_cells(const PanelCells& cells, const InfoPanelState& st,
                                             const PanelInputs& in)
{
    std::vector<StatusCell> out;
    // The point count is shown even when it is 0; only the three coordinates turn into dashes.
    out.push_back(sunken(cells.measuredValue[1], num_format("\t\t%5d", in.point_count), in));
    // With the find-line cursor the last point is shown even when no measuring point has been
    // taken.
    const bool show = in.point_count >= 1 || in.cursor_mode == kCursorFindLine;
    for (int k = 0; k < 3; ++k) {
        const size_t i = size_t(k);
        if (!show) {
            out.push_back(sunken(cells.measuredValue[2 + i], "\t-", in));
            continue;
        }
        double value = double(in.last_point[i]);
        // Any toggle other than 1 adds the origin, so a point at 10 with origin 50 reads 60;
        // toggle 1 shows 10.
        if (st.panel_measure_toggle != 1) value += in.nc.origin[i];
        out.push_back(sunken(cells.measuredValue[2 + i], panel_format_value(in.ctl.unitsPerMm, value), in));
    }
    return out;
}

// Fills rows 5 to 11 from measure[0] to measure[6] in order: three increments, distance, the radii
// in X and Y, and the three-point radius. With no points every row is reset to a dash, so old
// results do not remain.
std::vector<StatusCell> panel_measure_cells(const PanelCells& cells, const PanelInputs& in)
{
    std::vector<StatusCell> out;
    if (in.point_count <= 0) {
        for (size_t row = 5; row <= 11; ++row) out.push_back(sunken(cells.measuredValue[row], "\t-", in));
        return out;
    }
    const int32_t units = in.ctl.unitsPerMm;
    for (size_t i = 0; i < 4; ++i) out.push_back(sunken(cells.measuredValue[5 + i], panel_format_value(units, in.measure[i]), in));
    // The two radii turn into *PLANE* from a magnitude of 10000 up, whatever their sign: 9999 is
    // printed as a number, -12000 is not.
    for (size_t i = 4; i < 6; ++i) {
        const double r = in.measure[i];
        out.push_back(sunken(cells.measuredValue[5 + i], std::fabs(r) >= 10000.0 ? std::string("\t*PLANE*")
                                                                                 : panel_format_value(units, r),
                             in));
    }
    // The three-point radius has one more case: exactly 0 is shown as a dash, while a magnitude of
    // 10000 or more reads *LINE*.
    const double r3 = in.measure[6];
    std::string text = std::fabs(r3) >= 10000.0 ? std::string("\t*LINE*")
                       : r3 == 0.0              ? std::string("\t-")
                                                : panel_format_value(units, r3);
    out.push_back(sunken(cells.measuredValue[11], std::move(text), in));
    return out;
}

// Reuses rows 7 and 8, which otherwise hold the Z increment and the distance, so the next
// panel_measure_cells overwrites this text. State 0 shows the two gaps, 1 dashes and 2 "none"; any
// other state returns no cells and leaves the rows alone.
std::vector<StatusCell> panel_cell_text_cells(const PanelCells& cells, const PanelInputs& in, int32_t state,
                                              double gap_a, double gap_b)
{
    std::vector<StatusCell> out;
    // A value that would round to zero at five decimals is replaced by 0.0, so -0.000003 is not
    // printed as -0.00000.
    auto gap = [](double v) { return num_format("\t\t%10.5f", std::fabs(v) < 0.000005 ? 0.0 : v); };
    switch (state) {
    case 0:
        out.push_back(sunken(cells.measuredValue[7], gap(gap_a), in));
        out.push_back(sunken(cells.measuredValue[8], gap(gap_b), in));
        break;
    case 1:
        out.push_back(sunken(cells.measuredValue[7], "\t-", in));
        out.push_back(sunken(cells.measuredValue[8], "\t-", in));
        break;
    case 2:
        out.push_back(sunken(cells.measuredValue[7], "\tnone", in));
        out.push_back(sunken(cells.measuredValue[8], "\tnone", in));
        break;
    default: break;
    }
    return out;
}

std::vector<StatusCell> panel_work_extent_cells(const PanelCells& cells, const PanelInputs& in)
{
    const WorkGrid& w = in.work;
    const std::array<double, 3> max{w.maxX, w.maxY, w.topZ};
    const std::array<double, 3> min{w.originX, w.originY, w.bottomZ};
    std::vector<StatusCell> out;
    // The maxima go to rows 1 to 3 and the minima to rows 4 to 6; row 0 belongs to the pitch. The
    // labels in panel_info_cells rely on this order.
    for (size_t k = 0; k < 3; ++k) {
        out.push_back(sunken(cells.workValue[1 + k],
                             w.shape == 0 ? std::string("\tundefined") : panel_format_value(in.ctl.unitsPerMm, max[k]), in));
        out.push_back(sunken(cells.workValue[4 + k],
                             w.shape == 0 ? std::string("\tundefined") : panel_format_value(in.ctl.unitsPerMm, min[k]), in));
    }
    return out;
}

// Updates the layout to the client size first, then lists the whole panel from back to front.
std::vector<StatusCell> panel_info_cells(PanelCells& cells, InfoPanelState& st, const PanelInputs& in,
                                         const TextWidth& width)
{
    std::vector<StatusCell> out;
    cells.panelColumn.bottom = in.client_height;
    cells.ncText.right = in.client_width;
    // Places the triad 40 to the right of the column and 40 above the client's bottom edge: a
    // height of 600 gives y = 560.
    st.triad_x = cells.panelColumn.right + 40;
    st.triad_y = in.client_height - 40;

    // The column background must be the first cell, since it covers the area the later panel cells
    // are drawn on.
    out.push_back(raised(cells.panelColumn, "", in));

    StatusCell name = plain_text(cells.controllerName, text_for_display(in.ctl.name), TextAlign::Centre,
                                 panel_text_colour(in.ctl));
    // The name fills its own background, so it needs no separate frame cell beneath it.
    name.opaque = true;
    name.background = status_rgb(in.ctl.nameColour[3], in.ctl.nameColour[4], in.ctl.nameColour[5]);
    out.push_back(std::move(name));

    out.push_back(raised(cells.controlPointTitle, ui_text("\t制御点座標値", "\tControl Point"), in));
    for (size_t k = 0; k < 3; ++k) {
        out.push_back(raised(cells.plusButton[k], "\t+", in));
        out.push_back(raised(cells.minusButton[k], "\t-", in));
    }
    append(out, panel_value_cells(cells, st, in));
    // Forced, because a full redraw has just covered the old values and an axis at rest would
    // otherwise stay blank.
    append(out, panel_control_point_cells(cells, st, in, true));

    out.push_back(raised(cells.dCodeButton, ui_text("\t径補正値", "\tD-Code"), in));
    out.push_back(raised(cells.hCodeButton, ui_text("\t長補正値", "\tH-Code"), in));
    out.push_back(raised(cells.workpieceButton, ui_text("\tﾜｰｸ座標", "\tWorkpiece"), in));
    if (in.sync_enabled) {
        if (in.sync_get) out.push_back(raised(cells.getButton, "\tGET", in));
        if (in.sync_put) out.push_back(raised(cells.putButton, "\tPUT", in));
    }

    append(out, panel_run_mode_cells(cells, st, in));
    append(out, panel_axis_label_cells(cells, st, in));

    out.push_back(status(cells.measuredLabel[0], ui_text("\t計測位置のデータ", "\tMeasured Data"), StatusBorder::None, in));
    out.push_back(sunken(cells.measuredLabel[1], ui_text("\t点数", "\tCount"), in));
    out.push_back(sunken(cells.measuredLabel[5], ui_text("\tX増分", "\tDelta-X"), in));
    out.push_back(sunken(cells.measuredLabel[6], ui_text("\tY増分", "\tDelta-Y"), in));
    out.push_back(sunken(cells.measuredLabel[7], ui_text("\tZ増分", "\tDelta-Z"), in));
    out.push_back(sunken(cells.measuredLabel[8], ui_text("\t距離", "\tDis"), in));
    out.push_back(sunken(cells.measuredLabel[9], ui_text("\tR値(X)", "\tR(X)"), in));
    out.push_back(sunken(cells.measuredLabel[10], ui_text("\tR値(Y)", "\tR(Y)"), in));
    out.push_back(sunken(cells.measuredLabel[11], ui_text("\tR値(3PT)", "\tR(3PT)"), in));
    append(out, panel_axis_label_cells(cells, st, in));
    append(out, panel_position_cells(cells, st, in));
    append(out, panel_measure_cells(cells, in));

    out.push_back(raised(cells.workLabel[0], ui_text("\t被切削材\t", "\tWork\t"), in));
    const double pitch = panel_shown_pitch(in);
    out.push_back(raised(cells.workValue[0],
                         ui_english() ? num_format("\tPitch:%5.3f\t", pitch) : num_format("\t精度:%5.3f\t", pitch), in));
    // The order must match panel_work_extent_cells: maxima of X, Y and Z, then minima, so label r
    // stands beside value 1 + r.
    static const char* const kExtentJa[6] = {"\t最大Ｘ値", "\t最大Ｙ値", "\t最大Ｚ値", "\t最小Ｘ値", "\t最小Ｙ値", "\t最小Ｚ値"};
    static const char* const kExtentEn[6] = {"\tMax-X", "\tMax-Y", "\tMax-Z", "\tMin-X", "\tMin-Y", "\tMin-Z"};
    for (size_t r = 0; r < 6; ++r) out.push_back(sunken(cells.workLabel[1 + r], ui_text(kExtentJa[r], kExtentEn[r]), in));
    append(out, panel_work_extent_cells(cells, in));
    append(out, panel_nc_cells(cells, st, in, width));
    return out;
}

void draw_info_panel(InfoPanel& panel, const PanelInputs& in)
{
    // Returning before anything is built also leaves the rectangles and the panel state unchanged
    // when there is no painter.
    if (!panel.painter) return;
    begin(panel, in);
    paint(panel, panel_info_cells(panel.cells, panel.state, in, painter_width(panel)));
}

// Not a pure repaint: depending on the strip mode it moves the label boundary and resets the line
// number or the picked line.
void draw_panel_nc_cells(InfoPanel& panel, const PanelInputs& in)
{
    if (!panel.painter) return;
    begin(panel, in);
    paint(panel, panel_nc_cells(panel.cells, panel.state, in, painter_width(panel)));
}

void draw_panel_control_point(InfoPanel& panel, const PanelInputs& in, int32_t force)
{
    if (!panel.painter) return;
    begin(panel, in);
    // Only the value 1 forces all three axes; any other number redraws just those the move
    // changes.
    paint(panel, panel_control_point_cells(panel.cells, panel.state, in, force == 1));
}

void draw_panel_value_cells(InfoPanel& panel, const PanelInputs& in)
{
    if (!panel.painter) return;
    begin(panel, in);
    paint(panel, panel_value_cells(panel.cells, panel.state, in));
}

// These labels and the coordinates of draw_status_position both depend on panel_measure_toggle, so
// a change of it calls for both.
void draw_panel_axis_labels(InfoPanel& panel, const PanelInputs& in)
{
    if (!panel.painter) return;
    begin(panel, in);
    paint(panel, panel_axis_label_cells(panel.cells, panel.state, in));
}

void draw_panel_run_modes(InfoPanel& panel, const PanelInputs& in)
{
    if (!panel.painter) return;
    begin(panel, in);
    paint(panel, panel_run_mode_cells(panel.cells, panel.state, in));
}

// Covers the count and the coordinates in rows 1 to 4; the derived values from row 5 on need
// draw_status_measure.
void draw_status_position(InfoPanel& panel, const PanelInputs& in)
{
    if (!panel.painter) return;
    begin(panel, in);
    paint(panel, panel_position_cells(panel.cells, panel.state, in));
}

void draw_status_measure(InfoPanel& panel, const PanelInputs& in)
{
    if (!panel.painter) return;
    begin(panel, in);
    paint(panel, panel_measure_cells(panel.cells, in));
}

void draw_panel_cell_text(InfoPanel& panel, const PanelInputs& in, int32_t state, double gap_a, double gap_b)
{
    if (!panel.painter) return;
    begin(panel, in);
    paint(panel, panel_cell_text_cells(panel.cells, in, state, gap_a, gap_b));
}

// Repaints the six limits but not the pitch cell, which panel_info_cells builds itself.
void draw_panel_work_extents(InfoPanel& panel, const PanelInputs& in)
{
    if (!panel.painter) return;
    begin(panel, in);
    paint(panel, panel_work_extent_cells(panel.cells, in));
}
