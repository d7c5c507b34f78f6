// The tool window's drawing: kind names, the dimension list, the side view of a tool and the
// window's contents as display lists, and the painter of a list.
#include "view/tool_window.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "core/lang.h"
#include "view/draw_resources.h"
#include "platform/numtext.h"

// Turns magazine slots into display lists of drawing steps and replays such a list on a raster
// surface. draw_tool_magazine builds the window's contents: for the large picture and for the
// cells, shape_of selects a tool into a scratch copy and draw_tool_shape turns that copy into
// outlines, holder and texts, while draw_tool_info adds the dimension rows and returns the
// caption. The rectangles come from draw_tool_window_layout, which has to run first. List order is
// painting order, so backgrounds go in before what lies on them. The builders touch no surface;
// draw_tool_list_paint does that afterwards.
std::string draw_tool_kind_name(const ToolSlot& slot)
{
    // The used flag is tested before the name, so a slot that is not in use reads as having no
    // tool even if a name is still stored in it. An empty name counts as no name and falls through
    // to the kind.
    if (!slot.used) return ui_text("工具無し", "No Tool");
    if (slot.name && !slot.name->empty()) return *slot.name;
    switch (slot.kind) {
    case kToolBall: return ui_text("ボールエンドミル", "Ball End mill");
    case kToolFlat: return ui_text("フラットエンドミル", "Flat End mill");
    case kToolBull: return ui_text("ブルエンドミル", "Bull End mill");
    case kToolTaperBall: return ui_text("テーパーボールエンドミル", "Taper Ball End mill");
    case kToolVertical: return ui_text("バーティカルミル", "Vertical Mill");
    case kToolOval:
        // The oval is wider than the tool's radius: the oval with an outer corner arc.
        if (slot.flatRadius > slot.diameter / 2) return ui_text("複合楕円ミル", "Oval-R Mill");
        return ui_text("オーバルミル", "Oval Mill");
    case 7: return ui_text("Tスロー", "T-Throw");  // a T-slot cutter, as tool records of other producers give it
    case kToolRadius: return ui_text("ラジアスミル", "Radius Mill");
    case kToolScriber: return ui_text("ケガキ工具", "Kegaki Tool");
    default: return ui_text("その他の工具", "Other Tool");
    }
}

// ---- the painter ----

void draw_tool_list_paint(const ToolDrawList& list, RasterSurface& surface, StatusPainter* painter)
{
    RasterDC dc;
    raster_dc_init(dc, surface);
    std::vector<StatusCell> cells;
    // Consecutive text cells are gathered and handed to the painter in one call. Without a painter
    // they are dropped, but the batch is still emptied.
    auto flush = [&] {
        if (painter && !cells.empty()) painter->paint(cells);
        cells.clear();
    };
    for (const ToolDrawStep& s : list) {
        if (s.kind == ToolDrawStep::Kind::Cell) {
            cells.push_back(s.cell);
            continue;
        }
        // The gathered cells must reach the surface before the next raster step, or a text listed
        // before a fill would end up on top of it.
        flush();
        // The clip is set or cleared for each raster step, so one step's clip does not carry over
        // to the next.
        if (s.clipped) raster_set_clip(dc, s.clip);
        else raster_clear_clip(dc);
        switch (s.kind) {
        case ToolDrawStep::Kind::Fill: raster_fill_rect(dc, s.rect, s.brush); break;
        case ToolDrawStep::Kind::Polyline:
            raster_select_pen(dc, s.pen);
            raster_polyline(dc, s.points);
            break;
        case ToolDrawStep::Kind::Polygon:
            raster_select_pen(dc, s.pen);
            dc.brush = s.brush;
            raster_polygon(dc, s.points);
            break;
        case ToolDrawStep::Kind::Pixel:
            for (const RasterPoint& p : s.points) raster_set_pixel(dc, p.x, p.y, s.colour);
            break;
        case ToolDrawStep::Kind::Circle:
            raster_select_pen(dc, s.pen);
            // The first point is the centre; a circle step without points draws nothing.
            if (!s.points.empty()) raster_circle(dc, s.points[0].x, s.points[0].y, s.radius);
            break;
        case ToolDrawStep::Kind::Cell: break;
        }
    }
    // A list may end with cells, which no later raster step would flush.
    flush();
}

namespace {

constexpr double kDegree = std::numbers::pi / 180.0;

StatusRect srect(const RasterRect& r) { return {r.left, r.top, r.right, r.bottom}; }

void fill(ToolDrawList& list, const RasterRect& r, RasterPixel colour)
{
    ToolDrawStep s;
    s.kind = ToolDrawStep::Kind::Fill;
    s.rect = r;
    s.brush = RasterBrush{false, colour};
    list.push_back(std::move(s));
}

void pane(ToolDrawList& list, const RasterRect& r, std::string text, StatusBorder border)
{
    ToolDrawStep s;
    s.kind = ToolDrawStep::Kind::Cell;
    s.cell.kind = StatusKind::Cell;
    s.cell.rect = srect(r);
    s.cell.text = std::move(text);
    s.cell.border = border;
    list.push_back(std::move(s));
}

void text(ToolDrawList& list, const RasterRect& r, std::string t, TextAlign align, uint32_t colour)
{
    ToolDrawStep s;
    s.kind = ToolDrawStep::Kind::Cell;
    s.cell.kind = StatusKind::Text;
    s.cell.rect = srect(r);
    s.cell.text = std::move(t);
    s.cell.align = align;
    s.cell.text_colour = colour;
    list.push_back(std::move(s));
}

// A row's text: the four-character label and the value.
std::string row_text(const std::string& label, double value) { return label + num_format("=%6.2f", value); }

// The rows of the list in order: the first at `row` as it is, every later one 15 pixels lower.
struct InfoRows {
    ToolDrawList& list;
    RasterRect row;
    // The first row must be drawn without moving, because draw_tool_info_line moves the rectangle
    // before it draws. After n rows row.top is the starting top plus 15 x (n - 1): three rows from
    // 5 leave it at 35.
    bool first = true;
    void add(const std::string& label, double value)
    {
        if (first) {
            pane(list, row, row_text(label, value), StatusBorder::Sunken);
            first = false;
            return;
        }
        draw_tool_info_line(list, label, row, value);
    }
};

}  // namespace

// The order is fixed by draw_tool_info, which pairs the four labels with aux2, cornerRadius, aux1
// and aux3 of a kind 7 slot. Changing the order here would put labels beside the wrong values.
std::array<std::string, 4> draw_tslot_labels(bool english)
{
    if (english) return {"D-h ", "C-r ", "U-r ", " Dn "};
    return {"刃高", "角Ｒ", "上Ｒ", "首径"};
}

// Moves the caller's rectangle and leaves it on the row just drawn, so repeated calls run down the
// column. The caller therefore passes the previous row, not the one to be drawn.
void draw_tool_info_line(ToolDrawList& list, const std::string& label, RasterRect& row, double value)
{
    row.top += 15;
    row.bottom += 15;
    pane(list, row, row_text(label, value), StatusBorder::Sunken);
}

std::string draw_tool_info(ToolDrawList& list, const RasterRect& P, int32_t number, const ToolSlot& slot,
                           const ToolLengthDef& length, const ArborDef& holder, const ToolInfoTexts& texts)
{
    (void)number;
    // The borderless empty pane spans both columns, and it goes into the list first so that the
    // rows are painted over it.
    pane(list, {P.right + 4, P.top - 1, P.right + 156, P.bottom + 2}, "", StatusBorder::None);
    const auto& lab = texts.labels;
    // The rows start at the fixed height 5, whatever the top of P is; the limits for the length
    // rows further down rely on that start.
    InfoRows rows{list, {P.right + 5, 5, P.right + 85, 20}};
    if (slot.used) {
        const double s0 = slot.diameter, s1 = slot.cornerRadius, s3 = slot.flatRadius, s4 = slot.cornerHeight;
        const double s5 = slot.bottomAngle, s7 = slot.sideAngle, s8 = slot.taperEndDiameter, s9 = slot.edgeWidth;
        const double s12 = slot.fluteLength;
        switch (slot.kind) {
        case kToolBall:
        case kToolFlat:
        case kToolScriber:
            rows.add(lab[0], s0);
            rows.add(lab[6], s12);
            break;
        case kToolBull:
            rows.add(lab[0], s0);
            rows.add(lab[1], s1);
            rows.add(lab[6], s12);
            break;
        case kToolTaperBall:
            rows.add(lab[8], s1);
            rows.add(lab[5], s7);
            if (s8 != 0) rows.add(lab[18], s8);
            rows.add(lab[6], s12);
            break;
        case kToolVertical:
            rows.add(lab[0], s0);
            rows.add(lab[9], s9);
            rows.add(lab[6], s12);
            break;
        case kToolOval:
            rows.add(lab[0], s0);
            rows.add(lab[13], s4);
            rows.add(lab[14], s3);
            // The corner radius is listed under the same condition by which draw_tool_kind_name
            // chooses the Oval-R name and draw_tool_shape draws the outer arc; the three tests
            // have to agree.
            if (s3 > s0 / 2) rows.add(lab[1], s1);
            rows.add(lab[6], s12);
            break;
        case kToolRadius:
            rows.add(lab[0], s0);
            rows.add(lab[1], s1);
            rows.add(lab[17], s4);
            break;
        case 7: {
            rows.add(lab[0], s0);
            // The end diameter gets a row only when it is set and differs from the cutter's
            // diameter.
            if (s8 != 0 && s8 != s0) rows.add(lab[18], s8);
            const std::array<std::string, 4> t = draw_tslot_labels(texts.english);
            rows.add(t[0], slot.aux2);
            rows.add(t[1], s1);
            rows.add(t[2], slot.aux1);
            rows.add(t[3], slot.aux3);
            break;
        }
        default:
            rows.add(lab[0], s0);
            if (s1 != 0) rows.add(lab[1], s1);
            if (s1 < 0 && s4 > 0) rows.add(lab[3], s4);
            if (s5 > 0) rows.add(lab[4], s5);
            if (s7 > 0) {
                rows.add(lab[5], s7);
                if (s8 != 0) rows.add(lab[18], s8);
            }
            rows.add(lab[6], s12);
            break;
        }
    }
    // The length rows: which of them fit is decided once, by where the kind rows ended.
    const int32_t t = rows.row.top, type = length.type;
    const std::array<float, 6>& L = length.value;
    // The limits keep the last row's top at 110 or less. With t = 50 and a type of 2 or more,
    // L[1], L[2], L[5] and L[0] land at 65, 80, 95 and 110; with t = 65, L[5] is left out and the
    // last row is again at 110. L[0] has the widest limit and so is the last to be dropped. A new
    // kind row above shifts t and can push length rows out.
    if (type >= 2 && t <= 80) rows.add(lab[10], L[1]);
    if (type >= 2 && t <= 65) rows.add(lab[11], L[2]);
    if (type == kLength3 && t <= 35) rows.add(lab[15], L[3]);
    if (type == kLength3 && t <= 20) rows.add(lab[16], L[4]);
    if (type >= 2 && t <= 50) rows.add(lab[12], L[5]);
    if (type >= 1 && t <= 95) rows.add(lab[7], L[0]);

    if (holder.defined) {
        InfoRows column{list, {P.right + 85, 5, P.right + 155, 20}};
        column.add("D1", holder.entry(0));
        column.add("H1", holder.column2[0]);
        for (int32_t k = 2; k <= 4; ++k) {
            // A step without a positive diameter is passed over, but the loop goes on, so a later
            // step keeps its own number: with entry 3 empty the rows go from D2 and H2 to D4 and
            // H4.
            if (!(holder.entry(k - 1) > 0)) continue;
            column.add("D" + std::to_string(k), holder.entry(k - 1));
            column.add("H" + std::to_string(k), holder.column2[size_t(k - 1)]);
        }
    }

    std::string caption = draw_tool_kind_name(slot);
    caption += holder.defined ? ui_text("(保持具定義有り)", "(Arbor Exists)") : ui_text("(保持具定義無し)", "(None Arbor)");
    if (!texts.pluginTool) caption += " in " + texts.toolTablePath;
    caption += num_format(texts.english ? " Move Pitch=%2.2f" : " 移動ピッチ=%2.2f", texts.movePitch);
    if (texts.commentToolModule) caption += " *";
    return caption;
}

// ---- the side view ----

namespace {

// Adding 0.5 before the cut rounds positive values to the nearest pixel, 2.5 to 3. The clamp comes
// before the conversion because a double outside the range of int32_t has no defined result there.
int32_t rnd(double v) { return int32_t(std::trunc(std::clamp(v + 0.5, -1e7, 1e7))); }

// Offsets from the tip's pixel, in pixels, x to the right and y upwards.
struct ShapePath {
    explicit ShapePath(double scale) : s(scale) {}
    double s = 1;
    std::vector<RasterPoint> points;
    double x = 0, y = 0;  // the last point reached, mm
    void to(double px, double py)
    {
        x = px;
        y = py;
        // Points that fall on the same pixel as the last one are left out, but x and y have
        // already been updated, so the code that continues from them works with exact millimetres
        // rather than with rounded pixels.
        const RasterPoint p{rnd(px * s), rnd(py * s)};
        if (points.empty() || !(points.back() == p)) points.push_back(p);
    }
    // The points of an arc about (cx, cy): (cx + R sin t, cy - R cos t) for t from t0 to t1 in n steps.
    void arc(double cx, double cy, double R, double t0, double t1, int32_t n)
    {
        for (int32_t i = 0; i <= n; ++i) {
            // Both ends take the given angles unchanged, so that rounding in the division cannot
            // leave a gap to the neighbouring line. Angle 0 is the lowest point of the circle and
            // 90 degrees its rightmost, with the tangent at t rising at angle t.
            const double t = i == 0 ? t0 : i == n ? t1 : t0 + (t1 - t0) * i / n;
            to(cx + R * std::sin(t), cy - R * std::cos(t));
        }
    }
};

struct ShapeCanvas {
    ToolDrawList& list;
    RasterRect box;
    // The tip's pixel on the surface. Offsets count y upwards and the surface counts it downwards,
    // hence the subtraction in at().
    int32_t cx = 0, by = 0;
    // Mirroring negates the offset after it was rounded, so both halves of the outline lie equally
    // many pixels from the axis.
    RasterPoint at(RasterPoint off, bool mirror) const { return {cx + (mirror ? -off.x : off.x), by - off.y}; }
    ToolDrawStep step(ToolDrawStep::Kind kind) const
    {
        ToolDrawStep s;
        s.kind = kind;
        s.clip = box;
        s.clipped = true;
        return s;
    }
    void polyline(const std::vector<RasterPoint>& offsets, const RasterPen& pen, bool mirror, bool reverse)
    {
        // A line needs two points. This also lets callers pass paths that stayed empty, such as
        // the disc corner of tools other than kind 7.
        if (offsets.size() < 2) return;
        ToolDrawStep s = step(ToolDrawStep::Kind::Polyline);
        s.pen = pen;
        for (const RasterPoint& p : offsets) s.points.push_back(at(p, mirror));
        if (reverse) std::reverse(s.points.begin(), s.points.end());
        list.push_back(std::move(s));
    }
    void polygon(const std::vector<RasterPoint>& offsets, const RasterPen& pen, const RasterBrush& brush)
    {
        ToolDrawStep s = step(ToolDrawStep::Kind::Polygon);
        s.pen = pen;
        s.brush = brush;
        for (const RasterPoint& p : offsets) s.points.push_back(at(p, false));
        list.push_back(std::move(s));
    }
    // Takes finished surface pixels, unlike polyline and polygon, which take offsets from the tip.
    void pixels(const std::vector<RasterPoint>& points, RasterPixel colour)
    {
        ToolDrawStep s = step(ToolDrawStep::Kind::Pixel);
        s.points = points;
        s.colour = colour;
        list.push_back(std::move(s));
    }
};

RasterPen solid(RasterPixel c) { return RasterPen{PenStyle::Solid, 1, c}; }

}  // namespace

std::vector<RasterPoint> draw_tool_profile_arc(double diameter, double a, double b, double br, double scale)
{
    double tmax = 90.0 * kDegree;
    // The curve is a quarter ellipse with half axes a and b that starts at the tip. When a is
    // larger than the tool's radius it must stop at radius br: with diameter 10, a = 8 and br = 4
    // the last angle is asin(0.5) = 30 degrees, which ends at x = 4. Otherwise it runs the full 90
    // degrees to (a, b).
    if (a > diameter / 2.0) tmax = std::asin(std::clamp(br / a, -1.0, 1.0));
    ShapePath path(scale);
    for (int32_t i = 0; i <= 10; ++i) {
        const double t = i == 10 ? tmax : tmax * i / 10;
        path.to(a * std::sin(t), b * (1.0 - std::cos(t)));
    }
    return path.points;
}

void draw_tool_shape(ToolDrawList& list, const RasterRect& B, const ToolShapeInputs& in)
{
    const ToolSlot& slot = in.slot;
    const CurrentTool& t = in.tool;
    if (!slot.used) return;
    const int32_t type = t.lengthDef.type;
    const std::array<float, 6>& L = t.lengthDef.value;
    const ArborDef& holder = t.holder;
    const bool held = holder.defined != 0;
    const int32_t rows = held ? std::clamp(holder.rows, 0, kArborMaxRows) : 0;
    // h(i) is the lower face of holder row i and h(i + 1) its upper one; h(0) is the stick-out and
    // h(rows) the top of the holder. The clamp keeps the index inside the step table.
    const auto h = [&](int32_t i) { return i == 0 ? double(t.stickOut) : t.holderStepHeight[size_t(std::clamp(i, 0, kHolderSteps - 1))]; };
    const auto d = [&](int32_t i) { return double(holder.entry(std::clamp(i, 0, kArborMaxRows))); };

    // 1. The size of what is shown.
    double W = 2.0 * std::max(t.cutterR, t.shankR), H = W;
    // Mode 0 fits the tool with its holder and mode 1 the tool up to the stick-out. In other modes
    // H stays equal to W, so the scale follows the tip and the box's clip cuts off what lies
    // higher.
    if (in.mode == 0) {
        if (type == kLengthNone) {
            H = 3.0 * W;
        } else if (!held) {
            H = std::max(h(0), W);
        } else {
            H = h(rows);
            // The width of the holder is taken at its top. In the triples form a last row with a
            // non-zero column3 is a cone whose upper diameter stands in the next entry, hence
            // d(rows) in place of d(rows - 1).
            double top = rows > 0 ? d(rows - 1) : 0.0;
            if (holder.form == kArborTriples && rows > 0 && holder.column3[size_t(rows - 1)] != 0 && d(rows) > 0)
                top = d(rows);
            W = std::max(W, top);
        }
    } else if (in.mode == 1) {
        H = type == kLengthNone ? 3.0 * W : std::max(h(0), W);
    }
    // 2. The scale and the tip's pixel.
    const double s = std::min(double(B.bottom - B.top - 10) / H, double(B.right - B.left - 10) / W);
    // The scale keeps 5 pixels free on each side: a box 100 wide and 200 high with W = 10 and H =
    // 60 gives min(190 / 60, 90 / 10) = 3.17 pixels per mm. A tool without width, or a box of 10
    // pixels or less, ends here; testing for greater than zero also turns away a NaN.
    if (!(W > 0 && H > 0 && s > 0 && std::isfinite(s))) return;
    ShapeCanvas canvas{list, B, int32_t(std::floor((B.left + B.right) / 2.0)), B.bottom - 5};
    const RasterPen white = solid(kToolWhite);

    // 4. The right outline from the tip upwards.
    const double s0 = slot.diameter, s1 = slot.cornerRadius, s3 = slot.flatRadius, s4 = slot.cornerHeight;
    const double br = t.zone0R, fr = t.tipFlatR, ce = t.zone1R, R = t.cornerR, cr = t.arcCentreR, ch = t.centreRise;
    ShapePath path(s);
    ShapePath disc(s);  // the T-slot cutter's disc corner, drawn on its own
    if (t.kind == kToolRadius) {
        path.to(0, s4);
        path.to(s3, s4);
    } else if (t.kind == kToolVertical) {
        // This kind starts off the axis, edgeWidth inside radius br, so the outline has no line
        // across the middle of the bottom face.
        path.to(br - slot.edgeWidth, 0);
    } else {
        path.to(0, 0);
    }
    if (t.kind != kToolOval && t.kind != kToolRadius && br > 0) {
        // The bottom is flat up to fr and then rises with bottomSlope until br. The oval and the
        // radius kind shape their own bottoms and skip this.
        if (fr > 0) path.to(fr, 0);
        path.to(br, (br - fr) * t.bottomSlope);
    }
    // The height of the corner arc at radius r (q clamped for the convex arc).
    auto corner_height = [&](double r, bool convex) {
        // Lower half of the circle about (cr, ch). With cr = 3, ch = 2 and R = 2, radius 3 gives
        // height 0 and radius 5 gives height 2. Without a positive R there is no arc, and
        // returning ch avoids the division.
        if (!(R > 0)) return ch;
        double q = (r - cr) / R;
        q = convex ? std::clamp(q, 0.0, 1.0) : std::min(q, 1.0);
        return ch - R * std::sqrt(std::max(0.0, 1.0 - q * q));
    };
    if (t.kind == kToolOval) {
        // These points are already pixel offsets, so they are appended directly and path.x and
        // path.y do not follow. Both branches below end with path.to, which brings them up to date
        // before ex and ey are read.
        for (const RasterPoint& p : draw_tool_profile_arc(s0, s3, s4, br, s))
            if (path.points.empty() || !(path.points.back() == p)) path.points.push_back(p);
        if (s3 > s0 / 2) {
            if (R != 0) path.arc(cr, ch, R, std::asin(std::clamp((br - cr) / R, -1.0, 1.0)), 90.0 * kDegree, 10);
            path.to(ce, ch);
        } else {
            path.to(br, t.ovalEndHeight);
        }
    } else if (ce > 0 && ce > br) {
        // The sign of the corner radius selects the shape between br and ce: positive a convex
        // arc, negative a hollow one, zero a straight line.
        if (s1 > 0) {
            if (t.kind == kToolRadius) {
                path.arc(cr, ch, R, 0.0, 360.0 * kDegree, 40);
            } else {
                // The arc runs from where its tangent matches the bottom slope to where it matches
                // the side: a bottom angle of 0 and a side angle of 10 give 0 to 80 degrees. If
                // the angles leave nothing between them, no arc is added and path.to(ce, ...)
                // joins the parts with a straight line.
                const double t0 = double(slot.bottomAngle) * kDegree, t1 = (90.0 - slot.sideAngle) * kDegree;
                if (t0 < t1) path.arc(cr, ch, R, t0, t1, 10);
            }
            path.to(ce, corner_height(ce, true));
        } else {
            path.to(br, corner_height(br, true));
            if (s1 < 0) {
                // A quarter circle about (cr + Q, ch - Q), walked from (cr, ch - Q) to (cr + Q,
                // ch) in steps of 9 degrees. With cr = 3, ch = 2 and Q = 2 it goes from (3, 0) to
                // (5, 2).
                const double Q = -s1;
                for (int32_t i = 0; i <= 10; ++i) {
                    const double a = i * 9.0 * kDegree;
                    path.to(cr + Q * (1.0 - std::cos(a)), ch - Q * (1.0 - std::sin(a)));
                }
            }
            path.to(ce, corner_height(ce, false));
        }
    }
    // Where the cutting part ends, in mm. The shank's right line starts here, so whatever extends
    // the outline below has to update both values.
    double ex = path.x, ey = path.y;
    if (t.kind == 7) {
        const double r = slot.aux1, s10 = slot.aux2, s11 = slot.aux3;
        if (r > 0) {
            for (int32_t i = 0; i <= 10; ++i) {
                // The rounded upper edge of the disc, then its top face in to the neck. With s0 =
                // 20, r = 1, s10 = 5 and s11 = 8 the points run from (10, 4) to (9, 5) and then to
                // (4, 5).
                const double a = i * 9.0 * kDegree;
                disc.to(s0 / 2 - r + r * std::cos(a), s10 - r + r * std::sin(a));
            }
            disc.to(s11 / 2, s10);
            ex = disc.x;
            ey = disc.y;
        } else {
            path.to(s11 / 2, path.y);
            ex = path.x;
            ey = path.y;
        }
    }
    if (t.cutterR > ce) {
        path.to(t.cutterR, t.cutterR * t.sideSlope + t.sideOffset);
        ex = path.x;
        ey = path.y;
    }
    canvas.polyline(path.points, white, false, false);
    canvas.polyline(disc.points, white, false, false);

    // 5. The shank up to the top height.
    const double T = type == kLengthNone ? 6.0 * t.cutterR : h(0);
    // The left side starts at the neck radius for kind 7 and at the cutter radius otherwise. The
    // left path is built from the top down, so that it can follow directly on the end of the right
    // one.
    const double lx = t.kind == 7 ? -double(slot.aux3) / 2 : -t.cutterR;
    const double Lu = L[1], Lt = L[2], Ds2 = L[5] / 2.0;
    ShapePath right(s), left(s);
    right.to(ex, ey);
    switch (type) {
    case kLengthNone:
        right.to(ex, T);
        left.to(lx, T);
        left.to(lx, ey);
        break;
    case kLength1:
        // When the cutting part already reaches the top height, no shank is left. The left path
        // then stays empty and the right one holds a single point, which polyline skips.
        if (ey < T) {
            right.to(ex, T);
            left.to(lx, T);
            left.to(lx, ey);
        }
        break;
    case kLength2:
    case kLength2A:
        right.to(ex, Lu);
        right.to(Ds2, Lu + Lt);
        right.to(Ds2, T);
        left.to(-Ds2, T);
        left.to(-Ds2, Lu + Lt);
        left.to(lx, Lu);
        left.to(lx, ey);
        break;
    default: {
        const double X = t.cutterR >= Ds2 ? Ds2 : t.shankR;
        // The height at which the second cone, starting from neck2R at Lu + Lt, has widened to X.
        // With neck2R = 3, X = 5, neckSlope2 = 2 and Lu + Lt = 30 it is 34.
        const double y3 = Lu + Lt + (X - t.neck2R) * t.neckSlope2;
        right.to(ex, Lu);
        right.to(t.neck2R, Lu + Lt);
        right.to(X, y3);
        right.to(X, T);
        left.to(-X, T);
        left.to(-X, y3);
        left.to(-t.neck2R, Lu + Lt);
        left.to(lx, Lu);
        left.to(lx, ey);
        break;
    }
    }
    // With a holder both sides form one line that also crosses the top at T. Without one they are
    // separate lines and the top stays open.
    if (held && !left.points.empty()) {
        std::vector<RasterPoint> all = right.points;
        all.insert(all.end(), left.points.begin(), left.points.end());
        canvas.polyline(all, white, false, false);
    } else {
        canvas.polyline(right.points, white, false, false);
        canvas.polyline(left.points, white, false, false);
    }

    // 6. The left outline: the mirror image, from the top down to the tip.
    canvas.polyline(disc.points, white, true, true);
    canvas.polyline(path.points, white, true, true);

    // 7. The holder, filled grey.
    if (held) {
        const RasterPen grey = solid(raster_rgb(191, 191, 191));
        const RasterBrush brush{false, kToolGrey};
        auto px = [&](double x, double y) { return RasterPoint{rnd(x * s), rnd(y * s)}; };
        // Takes diameters and heights in mm and fills a trapezium symmetric about the axis; equal
        // diameters give a cylinder. The holder is added after the outlines and so covers them
        // where they overlap.
        auto quad = [&](double bottomD, double y0, double topD, double y1) {
            canvas.polygon({px(-topD / 2, y1), px(-bottomD / 2, y0), px(bottomD / 2, y0), px(topD / 2, y1)}, grey, brush);
        };
        for (int32_t i = 0; i < rows; ++i) {
            const double y0 = h(i), y1 = h(i + 1);
            if (holder.form == kArborPairs) {
                quad(d(i), y0, d(i), y1);
            } else if (holder.form == kArborPairs2) {
                // In this form a row holds its upper diameter, and its lower one is that of the
                // row beneath. The lowest row starts at the tool itself: twice the cutter radius
                // for kLength1, otherwise L[5].
                const double bottom = i > 0 ? d(i - 1) : type == kLength1 ? 2.0 * t.cutterR : double(L[5]);
                quad(bottom, y0, d(i), y1);
            } else {
                const bool vertical = holder.column3[size_t(i)] == 0;
                if (!vertical && d(i + 1) > 0) quad(d(i), y0, d(i + 1), y1);
                else quad(d(i), y0, d(i), y1);
                // A cylinder followed by another diameter leaves a horizontal step, drawn as a
                // line on both sides. With diameters 40 and 60 it runs from 20 to 30 mm off the
                // axis at height y1.
                if (vertical && d(i + 1) > 0) {
                    canvas.polyline({px(d(i) / 2, y1), px(d(i + 1) / 2, y1)}, grey, false, false);
                    canvas.polyline({px(d(i) / 2, y1), px(d(i + 1) / 2, y1)}, grey, true, false);
                }
            }
        }
    }

    // 8. The control point.
    const int32_t my = canvas.by - int32_t(std::trunc(std::clamp(double(in.shift) * s, -1e7, 1e7)));
    std::vector<RasterPoint> mark{{canvas.cx, my}};
    // Adds the four diagonal neighbours at distances 1 and 2, which with the centre make an X of
    // nine pixels.
    for (int32_t k = 1; k <= 2; ++k)
        for (int32_t sx : {-k, k})
            for (int32_t sy : {-k, k}) mark.push_back({canvas.cx + sx, my + sy});
    canvas.pixels(mark, draw_pixel(in.pen));

    // 9. The texts: the diameter in the top line of B, the length in the line below it, each line
    // as high as the font, so that neither runs into the other.
    const int32_t line = std::max(13, in.textHeight);
    // For a taper ball the figure shown is the corner radius field, not the slot's diameter.
    const double shownDiameter = t.kind == kToolTaperBall ? s1 : s0;
    text(list, {B.left, B.top, B.right, B.top + line}, num_format("%5.2f", shownDiameter), TextAlign::Centre, kToolYellow);
    const double overall = held ? h(rows) : double(L[0]);
    text(list, {B.left - 10, B.top + line, B.right + 10, B.top + 2 * line}, num_format("%5.2f", overall),
         TextAlign::Centre, kToolMagenta);
    if (!in.pluginTool)
        text(list, {B.right - 21, B.bottom - 11, B.right, B.bottom}, num_format("%02d", in.number), TextAlign::Right,
             kToolCyan);

    // 10. The contact points of the last run's engagement.
    if (in.number == in.engagement.tool) {
        std::vector<RasterPoint> plus;
        for (const auto& p : in.engagement.points) {
            // The engagement points are in mm from the tip and use the same scale as the outline,
            // so the pluses fall on the drawn profile.
            const RasterPoint c = canvas.at({rnd(p[0] * s), rnd(p[1] * s)}, false);
            for (const RasterPoint& o : {RasterPoint{0, 0}, {-1, 0}, {1, 0}, {0, -1}, {0, 1}})
                plus.push_back({c.x + o.x, c.y + o.y});
        }
        canvas.pixels(plus, raster_rgb(255, 0, 0));
    }
}

// ---- the window ----

ToolWindowLayout draw_tool_window_layout(int32_t W, int32_t H)
{
    ToolWindowLayout l;
    l.width = W;
    l.height = H;
    const int32_t b = W / 11, c = H / 12, h = H / 2;
    l.picture = {5, 5, 2 * H / 3 - 5, H - 5};
    for (int32_t k = 1; k <= 5; ++k) {
        const int32_t x = W - k * (b + 1) - 3;
        // The cells follow the magazine around a loop: 0 to 4 are the upper row from right to
        // left, 5 is the select cell at the left, and 6 to 10 are the lower row from left to
        // right. With W = 660 a cell is 60 wide; cells 0 and 10 start at x = 596, cells 4 and 6 at
        // 352.
        l.cells[size_t(k - 1)] = {x, 5, x + b, h - c};
        l.cells[size_t(11 - k)] = {x, h + c, x + b, H - 5};
    }
    const int32_t top = h - (h - c - 5) / 2;
    // As high as a cell of the upper row, but centred on the middle of the window, and just left
    // of both rows.
    l.cells[5] = {W - 6 * b - 9, top, W - 5 * b - 10, top + (h - c - 5)};
    l.forward = {W - 4 * b - 3, h - c + 3, W - 3 * b - 12, h + c - 2};
    l.back = {W - 5 * b - 4, h - c + 3, W - 4 * b - 13, h + c - 2};
    // The command buttons share the band between the two rows, right of the repeat buttons.
    const int32_t left = l.forward.right + 8, width = (W - 5 - left - 8) / 3;
    l.first = {left, l.forward.top, left + width, l.forward.bottom};
    l.editor = {left + width + 4, l.forward.top, left + 2 * width + 4, l.forward.bottom};
    l.change = {left + 2 * width + 8, l.forward.top, left + 3 * width + 8, l.forward.bottom};
    return l;
}

int32_t draw_tool_cell_number(int32_t displayed, int32_t cell, int32_t size)
{
    int32_t n = displayed + cell - 5;
    // Without a positive size the loops below would not end, so the number goes back unwrapped.
    // Otherwise it wraps into 1 to size: displayed tool 1 and cell 0 in a magazine of 20 give -4,
    // which becomes 16.
    if (size <= 0) return n;
    while (n < 1) n += size;
    while (n > size) n -= size;
    return n;
}

void draw_tool_window_face(ToolDrawList& list, const ToolWindowLayout& l, int32_t pressed, bool english, bool faceToo)
{
    // Without faceToo just the two repeat buttons are listed, which is enough to show one going
    // down or up. The background fill must stay ahead of the buttons, since it covers the whole
    // window.
    if (faceToo) {
        const uint32_t f = kStatusFace;
        fill(list, {0, 0, l.width, l.height}, raster_rgb(int((f >> 16) & 0xFF), int((f >> 8) & 0xFF), int(f & 0xFF)));
        pane(list, l.first, english ? "\t1-st\t" : "\t先頭\t", StatusBorder::Raised);
        pane(list, l.editor, english ? "\tEditor\t" : "\t編集\t", StatusBorder::Raised);
        pane(list, l.change, english ? "\tChange\t" : "\t変更\t", StatusBorder::Raised);
    }
    pane(list, l.forward, "\t>>\t", pressed == 1 ? StatusBorder::Sunken : StatusBorder::Raised);
    pane(list, l.back, "\t<<\t", pressed == -1 ? StatusBorder::Sunken : StatusBorder::Raised);
}

namespace {

const ToolSlot& slot_at(const ToolTableState& table, int32_t n)
{
    // A number outside the table yields one shared empty slot. It is static so that the returned
    // reference stays valid after the call.
    static const ToolSlot kNone;
    return n >= 0 && size_t(n) < table.tool_slots.size() ? table.tool_slots[size_t(n)] : kNone;
}

template <typename T>
T at_or(const std::vector<T>& v, int32_t n, T fallback)
{
    return n >= 0 && size_t(n) < v.size() ? v[size_t(n)] : fallback;
}

// A negative bottom value makes the rectangle longer instead of shorter, as the text of the select
// cell uses it.
RasterRect shrunk(const RasterRect& r, int32_t top, int32_t bottom) { return {r.left, r.top + top, r.right, r.bottom - bottom}; }

// One tool's side view into `box`, selected into a copy.
void shape_of(ToolDrawList& list, const RasterRect& box, const ToolMagazineInputs& in, int32_t n, CurrentTool& copy)
{
    const ToolSlot& slot = slot_at(in.table, n);
    // The selection fills the caller's copy, whose derived sizes draw_tool_shape reads. A slot not
    // in use, a missing select function or a failed selection leaves the box with its background
    // alone.
    if (!slot.used || !in.select || !in.select(copy, n)) return;
    const int32_t pen = at_or(in.table.tool_pen, n, 0);
    ToolShapeInputs s{slot, copy, n, in.pictureMode, 0.0f, 0, false, {}};
    s.number = n;
    s.mode = in.pictureMode;
    s.shift = at_or(in.table.tool_shift, n, 0.0f);
    // A pen number outside 0 to 7 falls back to colour 0, which also keeps the index inside the
    // colour table.
    s.pen = pen >= 0 && pen <= 7 ? in.colours.colours[size_t(pen)] : in.colours.colours[0];
    s.pluginTool = in.texts.pluginTool;
    s.engagement = in.engagement;
    s.textHeight = in.textHeight;
    draw_tool_shape(list, box, s);
}

}  // namespace

std::string draw_tool_magazine(ToolDrawList& list, int32_t mode, const ToolMagazineInputs& in)
{
    const ToolWindowLayout& l = in.layout;
    std::string caption;
    // A plug-in tool is looked up under number 0 instead of the current tool's number.
    const int32_t current = in.texts.pluginTool ? 0 : in.currentTool;
    // The large picture and its rows belong to modes 1 and 3; in other modes the caption comes
    // back empty.
    if (mode == 1 || mode == 3) {
        fill(list, l.picture, kToolBlack);
        CurrentTool copy;
        shape_of(list, l.picture, in, current, copy);
        const ArborDef holder = at_or(in.table.tool_arbors, current, ArborDef{});
        const ToolLengthDef length = at_or(in.table.tool_length_defs, current, ToolLengthDef{});
        caption = draw_tool_info(list, l.picture, current, slot_at(in.table, current), length, holder, in.texts);
    }
    const bool english = in.texts.english;
    if (in.texts.pluginTool) {
        for (const RasterRect& c : l.cells) fill(list, c, kToolGrey);
        text(list, shrunk(l.cells[5], 15, 15), "TMP", TextAlign::Centre, kToolRed);
    } else {
        for (int32_t i = 0; i < 11; ++i) {
            const RasterRect& c = l.cells[size_t(i)];
            fill(list, c, kToolBlack);
            const int32_t n = draw_tool_cell_number(in.displayedTool, i, in.magazineSize);
            const RasterRect numberBox{c.right - 21, c.bottom - 11, c.right, c.bottom};
            const bool used = slot_at(in.table, n).used != 0;
            // The cell of the tool in use is greyed and shows no side view. This test has to come
            // before the general one for used slots, which would otherwise draw the tool there.
            if (used && n == in.currentTool) {
                fill(list, c, kToolGrey);
                text(list, numberBox, num_format("%02d", n), TextAlign::Right, kToolCyan);
                text(list, shrunk(c, 15, 15), english ? "Used" : "使用中", TextAlign::Centre, kToolRed);
            } else if (used) {
                CurrentTool copy;
                shape_of(list, c, in, n, copy);
                // Added after the side view so that the word lies on top of it. Cell 5 holds the
                // displayed tool, because draw_tool_cell_number adds nothing for it.
                if (i == 5) text(list, shrunk(c, 15, -10), english ? "Ready" : "待機中", TextAlign::Centre, kToolRed);
            } else {
                text(list, numberBox, num_format("%02d", n), TextAlign::Right, kToolCyan);
            }
        }
    }
    // The track of the magazine: two curves 8 pixels apart from the upper row through the select
    // cell into the lower row.
    const int32_t m = (l.cells[5].left + l.cells[5].right) / 2, L = l.cells[4].left;
    // The circles are centred at x = L, so these radii put their leftmost points 4 pixels to
    // either side of the select cell's middle m. With W = 660, L is 352 and m is 320, which gives
    // radii of 36 and 28.
    for (const int32_t r : {L - m + 4, L - m - 4}) {
        if (r <= 0) continue;
        for (const bool upper : {true, false}) {
            const int32_t cy = upper ? l.cells[5].top : l.cells[5].bottom;
            ToolDrawStep s;
            s.kind = ToolDrawStep::Kind::Circle;
            s.pen = solid(kToolBlack);
            s.points = {{L, cy}};
            s.radius = r;
            s.clipped = true;
            // The clip keeps one quarter of the circle: left of and above the centre for the upper
            // curve, left of and below it for the lower one.
            s.clip = upper ? RasterRect{L - r, cy - r, L + 1, cy + 1} : RasterRect{L - r, cy, L + 1, cy + r + 1};
            list.push_back(std::move(s));
        }
    }
    return caption;
}
