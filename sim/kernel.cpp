// The stamp driver: tool tip, half footprint, reach radius, cell window, the split of the rows
// into bands and the merge of what the bands collected.
#include "sim/kernel.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

// The radius of the holder or attachment part that reaches lowest below the work's top, or a
// negative value when no step lies below it. Steps are scanned from the top down; the first
// whose lower end lies below topZ gives its largest radius. `raise` lifts the holder to the
// required stick-out (ARBOR CHECK mode 1).
double attachment_reach(const CurrentTool& t, double tipZ, double topZ, double raise)
{
    for (int32_t k = t.attachCount; k >= 1; --k)
        if (tipZ + t.attachHeight[size_t(k - 1)] + raise < topZ) return t.attachR[size_t(k)];
    return -1.0;
}

double holder_reach(const CurrentTool& t, double tipZ, double topZ, double raise)
{
    const ArborDef& a = t.holder;
    const auto& H = t.holderStepHeight;
    const auto& R = t.holderStepR;
    if (a.form == kArborTriples) {
        // Steps 2..rows+1 span (R[k-1], R[k]]; a conical one starts at H[k-2], a flat one at H[k-1].
        for (int32_t k = a.rows + 1; k >= 2; --k) {
            const bool conical = a.column3[size_t(k - 2)] != 0;
            const double lower = conical ? H[size_t(k - 2)] : H[size_t(k - 1)];
            if (tipZ + lower + raise < topZ) return R[size_t(k)];
        }
        if (a.rows >= 0 && tipZ + H[0] + raise < topZ) return R[1];
        return -1.0;
    }
    // Plain and two-column holders: step k spans (R[k-1], R[k]] from H[k-1] up.
    for (int32_t k = a.rows; k >= 1; --k)
        if (tipZ + H[size_t(k - 1)] + raise < topZ) return R[size_t(k)];
    if (a.form == kArborPairs2 && tipZ + H[0] + raise < topZ) return R[0];
    return -1.0;
}

void merge_engagement(EngagementStats& stats, const EngagementAcc& acc, int32_t tool, const std::array<double, 3>& pos)
{
    if (!acc.any) return;
    stats.tool = tool;
    stats.position = pos;
    if (acc.minR < stats.minRadius) {
        stats.minRadius = acc.minR;
        stats.minRise = acc.minRise;
    }
    if (acc.maxR > stats.maxRadius) {
        stats.maxRadius = acc.maxR;
        stats.maxRise = acc.maxRise;
    }
}

// Merges the two accumulators of a band as one sequence of calls in walk order.
EngagementAcc combine(const EngagementAcc& a, const EngagementAcc& b)
{
    if (!a.any) return b;
    if (!b.any) return a;
    EngagementAcc c = a;
    if (b.minR < c.minR || (b.minR == c.minR && b.minSeq < c.minSeq)) {
        c.minR = b.minR;
        c.minRise = b.minRise;
        c.minSeq = b.minSeq;
    }
    if (b.maxR > c.maxR || (b.maxR == c.maxR && b.maxSeq < c.maxSeq)) {
        c.maxR = b.maxR;
        c.maxRise = b.maxRise;
        c.maxSeq = b.maxSeq;
    }
    return c;
}

size_t axis_index(int32_t a) { return size_t(a < 0 || a > 2 ? 0 : a); }

// What a stamp that follows `prev` with the same profile over the same grid may pass over.
// The last stamp left every point of its cutting part at or below its own profile there (the
// same profile about its own tip, or lower). This one cannot lower such a point where its profile
// stands at or above the last one's:
//   - not descending: where the point lies farther from this tip than from the last one (the
//     profile does not fall with the radius and rises with the tip, and each rounding keeps the
//     order), and where both tips' flat bottoms cover it (both heights are their tips');
//   - descending by d: where its squared distance from this tip exceeds that from the last one
//     by d / k, k being the least rise of the profile per unit of squared radius (a ball, a
//     cone), with a margin far above the rounding of the heights.
// Any other step (a plunge into a flat bottom, a descent of a torus) walks every point.
void sim_stamp_bound(StampJob& job, const CurrentTool& tool, const StampRecord& prev)
{
    const double reach2 = std::min(tool.cutterR2, tool.reachR2);
    // Far above the rounding of the squared distances, far below a cell.
    const double margin = 1e-9 * (1.0 + tool.cutterR2);
    const double drop = prev.tip[2] - job.tip[2];
    if (drop <= 0) {
        job.skipFrom = margin;
        const double flat2 = sim_profile_flat_reach2(tool, reach2);
        job.skipFlat2 = flat2 > margin ? flat2 - margin : -1;
    } else {
        const double k = sim_profile_least_rise(tool, reach2);
        if (!(k > 0)) return;
        const double heightMargin = 1e-9 * (1.0 + std::fabs(job.tip[2]) + tool.centreRise);
        job.skipFrom = (drop + heightMargin) / k + margin;
        job.skipFlat2 = -1;
    }
    job.skip = 1;
    job.prevX = prev.tip[0];
    job.prevY = prev.tip[1];
    job.prevFirstCol = prev.firstCol;
    job.prevEndCol = prev.endCol;
    job.prevFirstRow = prev.firstRow;
    job.prevEndRow = prev.endRow;
}

}  // namespace

ProfileKey sim_profile_key(const CurrentTool& t)
{
    ProfileKey k;
    k.kind = t.kind;
    k.cornerRadius = t.cornerRadius;
    const double v[16] = {t.zone0R2,    t.zone1R2,     t.cutterR2,  t.cornerR,   t.cornerR2, t.arcCentreR,
                          t.centreRise, t.tipFlatR,    t.tipFlatR2, t.bottomSlope, t.sideSlope, t.sideOffset,
                          t.ovalA2,     t.ovalB,       t.reachR2,   t.shankR2};
    for (size_t i = 0; i < 16; ++i) k.v[i] = v[i];
    return k;
}

double sim_holder_reach(const CurrentTool& tool, double tipZ, double topZ, double raise)
{
    return holder_reach(tool, tipZ, topZ, raise);
}

void EngagementAcc::reset()
{
    minR = std::numeric_limits<double>::infinity();
    maxR = -std::numeric_limits<double>::infinity();
    minRise = maxRise = 0;
    minSeq = maxSeq = 0;
    any = 0;
}

void EngagementAcc::add(double r, double rise, int64_t seq)
{
    any = 1;
    if (r < minR) {
        minR = r;
        minRise = rise;
        minSeq = seq;
    }
    if (r > maxR) {
        maxR = r;
        maxRise = rise;
        maxSeq = seq;
    }
}

void sim_set_grid_params(KernelGridParams& p, const WorkGrid& grid)
{
    p.cellArea = grid.cellArea;
    p.heights = grid.heights;
    p.paint = grid.paint;
    p.lines = grid.lines.empty() ? nullptr : grid.lines.data();
    p.screenXY = grid.screenXY.count() >= 2 * size_t(grid.cellCount) ? grid.screenXY.data() : nullptr;
    p.nx = grid.nx;
    p.ny = grid.ny;
    p.lastCol = grid.lastCol;
    p.lastRow = grid.lastRow;
    p.cellCount = grid.cellCount;
    p.pitch = grid.pitch;
    p.originX = grid.originX;
    p.originY = grid.originY;
}

KernelAxes sim_kernel_axes(const ControllerDef& ctl)
{
    const auto valid = [](int32_t a) { return a >= 0 && a <= 2; };
    if (!valid(ctl.machineAxis1) || !valid(ctl.machineAxis2) || !valid(ctl.toolAxis)) return KernelAxes{};
    return KernelAxes{ctl.machineAxis1, ctl.machineAxis2, ctl.toolAxis};
}

void sim_program_to_grid(const KernelGridParams& params, const KernelAxes& axes, const std::array<double, 3>& program,
                         const std::array<double, 3>& ncOrigin, double toolLength, double out[3])
{
    const size_t a1 = axis_index(axes.machineAxis1), a2 = axis_index(axes.machineAxis2), at = axis_index(axes.toolAxis);
    out[0] = program[a1] + ncOrigin[a1] - params.originX;
    out[1] = program[a2] + ncOrigin[a2] - params.originY;
    out[2] = program[at] + ncOrigin[at] - toolLength;
}

int32_t sim_half_code(int32_t motion, int32_t plane, double dx, double dy, double dz)
{
    if (!(motion < 2 && dz == 0 && (plane == 17 || plane == -17))) return 0;
    if (dy == 0 && dx > 0) return 1;
    if (dy == 0 && dx < 0) return -1;
    if (dx == 0 && dy > 0) return 2;
    if (dx == 0 && dy < 0) return -2;
    return 0;
}

int sim_circle_cell_window(const double centre[2], double radius, double pitch, int32_t nx, int32_t ny,
                           int32_t halfCode, double dx, double dy, int32_t& firstCol, int32_t& endCol,
                           int32_t& firstRow, int32_t& endRow)
{
    const double x = centre[0], y = centre[1];
    // Bounds far outside the grid are clamped to values just past it before the conversion.
    auto toInt = [](double v) {
        if (!(v > -2e9)) return int32_t(-2000000000);
        if (!(v < 2e9)) return int32_t(2000000000);
        return int32_t(v);
    };
    firstCol = toInt(std::ceil((halfCode == 1 ? x - dx : x - radius) / pitch));
    if (firstCol >= nx) return 0;
    // The trailing bound of a half footprint is the floor: truncated toward zero, a previous tip
    // just below 0 would take in line 0 behind it, which the distance rule then cuts as if the
    // tool had passed over it.
    endCol = toInt(halfCode == -1 ? std::floor((x - dx) / pitch) : std::trunc((x + radius) / pitch));
    if (endCol < 0) return 0;
    firstRow = toInt(std::ceil((halfCode == 2 ? y - dy : y - radius) / pitch));
    if (firstRow >= ny) return 0;
    endRow = toInt(halfCode == -2 ? std::floor((y - dy) / pitch) : std::trunc((y + radius) / pitch));
    if (endRow < 0) return 0;
    return 1;
}

void sim_engagement_stats(EngagementStats& stats, int32_t tool, const std::array<double, 3>& position, double q,
                          double z, double tipZ)
{
    const double r = std::sqrt(q);
    stats.tool = tool;
    if (r < stats.minRadius) {
        stats.minRadius = r;
        stats.minRise = z - tipZ;
    }
    if (r > stats.maxRadius) {
        stats.maxRadius = r;
        stats.maxRise = z - tipZ;
    }
    stats.position = position;
}

int32_t sim_cell_line_value(const KernelInputs& in)
{
    const int32_t line = in.ncSubDepth == 0 ? in.move.line : in.ncLineCount;
    return in.move.queued ? -line : line;
}

namespace {

// The bands of a shared stamp were written by other threads. Their lines are asked for all at
// once, so that the merge below waits for them together rather than for one after the other.
void prefetch_bands(WorkerPool& pool, int32_t bands)
{
    if (bands <= 1) return;
    for (int32_t k = 0; k < bands; ++k) thr_prefetch_band(thr_band_slot(pool, k, bands));
}

}  // namespace

void sim_merge_bands(KernelState& ks, const KernelInputs& in, const StampJob& job, int32_t bands)
{
    prefetch_bands(ks.pool, bands);
    StampResult& r = ks.result;
    const int32_t tool = in.nc.tool;
    const std::array<double, 3>& pos = in.nc.toolPosition;
    for (int32_t k = 0; k < bands; ++k) {
        const BandResult& b = thr_band_slot(ks.pool, k, bands).band;
        r.cut |= b.cut;
        r.hitArbor |= b.hitArbor;
        r.hitTaper |= b.hitTaper;
        r.hitLength |= b.hitLength;
        r.hitBottom |= b.hitBottom;
        r.hitAttachment |= b.hitAttachment;
        // The band's calls before its own first contact count only when an earlier band had
        // already made contact.
        merge_engagement(ks.engagement, r.contact > 0 ? combine(b.beforeContact, b.engagement) : b.engagement, tool,
                         pos);
        if (b.contact > 0) r.contact = b.contact;
        if (b.lastSide >= 0) {
            int32_t c = r.cutClass;
            if (c == -1) c = b.localClass;
            else if (c == 2 && (b.sawSide3 || b.sawSide0)) c = 0;
            else if (c == 3 && (b.sawSide2 || b.sawSide0)) c = 0;
            r.cutClass = c;
            r.lastSide = b.lastSide;
        }
        // In row order, as one band adds them; the sums kept in registers, both at once.
        double volume = r.volume, moment = r.moment;
        const size_t rows = std::min(b.rowVolume.size(), b.rowMoment.size());
        for (size_t i = 0; i < rows; ++i) {
            volume += b.rowVolume[i];
            moment += b.rowMoment[i];
        }
        for (size_t i = rows; i < b.rowVolume.size(); ++i) volume += b.rowVolume[i];
        for (size_t i = rows; i < b.rowMoment.size(); ++i) moment += b.rowMoment[i];
        r.volume = volume;
        r.moment = moment;
        if (b.tipWidth > ks.required.tipWidth) ks.required.tipWidth = b.tipWidth;
        if (b.height > ks.required.height) ks.required.height = b.height;
        if (b.centerHeight > ks.required.centerHeight) ks.required.centerHeight = b.centerHeight;
        if (b.paintMixed) in.grid.paintState = 2;
        ks.passedOver += b.passedOver;
        if (b.watchHit) in.run.watchHit = 1;
        if (b.dirty.xmin <= b.dirty.xmax) {
            ks.screen.dirty.grow(b.dirty.xmin, b.dirty.ymin);
            ks.screen.dirty.grow(b.dirty.xmax, b.dirty.ymax);
        }
    }
    if (job.screenOn && r.cut) ks.screen.changed.grow(job.move->firstCol, job.move->endCol, job.firstRow, job.endRow);
    // Marks on rows of other bands. A mark on a later band's row came, in walk order, before
    // that band cut the point, and the cut's paint byte replaced it.
    for (int32_t k = 0; k < bands; ++k) {
        const BandResult& b = thr_band_slot(ks.pool, k, bands).band;
        for (const PendingMark& m : b.marks) {
            int32_t owner = -1;
            for (int32_t j = 0; j < bands; ++j) {
                const RowBand& s = thr_band_slot(ks.pool, j, bands);
                if (m.iy >= s.firstRow && m.iy <= s.lastRow) owner = j;
            }
            if (owner > k) {
                const RowBand& s = thr_band_slot(ks.pool, owner, bands);
                const int32_t col = m.ix - job.move->firstCol;
                if (m.iy == s.firstRow && col >= 0 && size_t(col) < s.band.firstRowCut.size() &&
                    s.band.firstRowCut[size_t(col)])
                    continue;
            }
            ks.grid.paint[size_t(m.iy) * size_t(ks.grid.nx) + size_t(m.ix)] |= PaintBits::mark;
        }
    }
}


int sim_prepare_stamp(KernelState& ks, const KernelInputs& in, int32_t runKind, int32_t step, int32_t halfCode,
                      double dx, double dy, StampJob& job, KernelMoveParams& mp)
{
    const CurrentTool& tool = in.tool;
    const CheckModes& checks = in.settings.checks;
    const NcMove& move = in.move;
    const NcState& st = in.nc;
    const KernelGridParams& g = ks.grid;

    StampResult& r = ks.result;
    r.moment = r.volume = 0;
    ks.engagement.minRadius = 100000.0;
    ks.engagement.maxRadius = 0;
    r.cutClass = -1;
    r.hitArbor = r.hitTaper = r.hitLength = r.hitBottom = r.hitAttachment = 0;
    r.contact = r.cut = 0;

    // Kind 2 collects one rectangle per move, kind 3 draws nothing during the run.
    if (runKind == 1 || (runKind == 2 && step == 1)) ks.screen.dirty.reset();

    job.ks = &ks;
    job.in = &in;
    job.move = &mp;
    sim_program_to_grid(g, in.axes, ks.step_position, st.origin, tool.length, job.tip);
    const double tipZ = job.tip[2];

    const float fluteTop = checks.fluteLength > 0 ? float(double(tool.fluteLength) + tipZ) : 0.0f;

    if (tipZ > in.grid.topZ) return 0;

    const int32_t optimise = in.run.optimise ? 1 : 0;
    const int32_t highSpeed = in.run.highSpeed ? 1 : 0;
    const int32_t bandOn =
        (optimise || (move.motion == 0 && !highSpeed && in.settings.define.tool_clearance_mode != 0)) ? 1 : 0;

    // Reach radius of the window.
    double R = -1.0;
    if (checks.holder >= 1) {
        const double raise = checks.holder == 1 ? ks.required.length - tool.stickOut : 0.0;
        if (tool.attachOn) R = attachment_reach(tool, tipZ, in.grid.topZ, raise);
        if (R < 0 && tool.holderOn) R = holder_reach(tool, tipZ, in.grid.topZ, raise);
    }
    if (R < 0) {
        if (checks.holder == 0) R = bandOn ? tool.cutterRBand : tool.cutterR;
        else R = (bandOn && tool.cutterR == tool.shankR) ? tool.cutterRBand : tool.shankR;
    }

    int32_t firstCol, endCol, firstRow, endRow;
    if (!sim_circle_cell_window(job.tip, R, g.pitch, g.nx, g.ny, halfCode, dx, dy, firstCol, endCol, firstRow,
                                endRow))
        return 0;
    if (firstCol < 0) firstCol = 0;
    if (endCol >= g.nx) endCol = g.lastCol;
    if (firstRow < 0) firstRow = 0;
    if (endRow >= g.ny) endRow = g.lastRow;

    // Centre column: the left half runs from it down, the right half from the next one up.
    const double cx = std::trunc(job.tip[0] / g.pitch);
    int32_t c = cx < -1.0 ? -2 : (cx > double(g.lastCol) ? g.lastCol + 1 : int32_t(cx));
    int32_t leftOn = 0, rightOn = 0;
    int32_t centreCol = c, rightCol = c + 1;
    if (c >= 0) {
        leftOn = 1;
        centreCol = c < g.lastCol ? c : g.lastCol;
    }
    if (c + 1 <= g.lastCol) {
        rightOn = 1;
        rightCol = c + 1 > 0 ? c + 1 : 0;
    }

    mp.runKind = runKind;
    mp.leftOn = leftOn;
    mp.rightOn = rightOn;
    mp.firstCol = firstCol;
    mp.endCol = endCol;
    mp.centreCol = centreCol;
    mp.rightCol = rightCol;
    mp.bandOn = bandOn;
    mp.tip = job.tip;
    mp.centreHeight = tipZ + tool.centreRise;
    mp.halfCode = halfCode;
    mp.fluteTop = fluteTop;

    // Per-stamp values of the row walk.
    const size_t ax1 = axis_index(in.axes.machineAxis1), ax2 = axis_index(in.axes.machineAxis2);
    job.vx = st.toolPosition[ax1] - st.previous_control_point[ax1];
    job.vy = st.toolPosition[ax2] - st.previous_control_point[ax2];
    job.vertical = (st.toolPosition[ax1] == st.previous_control_point[ax1] &&
                    st.toolPosition[ax2] == st.previous_control_point[ax2])
                       ? 1
                       : 0;
    job.lineValue = sim_cell_line_value(in);
    job.markOffsets = (in.radiusOffsetPaint && move.offsetInterference) ? 1 : 0;
    job.rapid = (checks.interference > 0 && (move.motion == 0 || move.feed >= checks.rapidFeedThreshold)) ? 1 : 0;
    job.keepVolume = (optimise || in.toolLimitKind != 0) ? 1 : 0;
    job.torque = in.settings.optimize.opt_torque ? 1 : 0;
    job.optimise = optimise;
    job.highSpeed = highSpeed;
    job.screenOn = (!in.batchMode && runKind != 3 && g.screenXY) ? 1 : 0;
    job.meshStep = ks.screen.meshStep > 0 ? ks.screen.meshStep : 1;
    if (job.screenOn) {
        const int32_t s = job.meshStep;
        const int32_t last = g.lastCol >= firstCol && g.lastCol <= endCol ? g.lastCol - firstCol : -1;
        const std::array<int32_t, 4> key{firstCol % s, endCol - firstCol, s, last};
        if (key != ks.meshKey) {
            ks.meshKey = key;
            ks.meshColumns.resize(size_t(endCol - firstCol + 1));
            // ix % s counted along rather than divided for every column.
            int32_t m = firstCol % s;
            for (int32_t ix = firstCol; ix <= endCol; ++ix) {
                ks.meshColumns[size_t(ix - firstCol)] = (m == 0 || ix == g.lastCol) ? 1 : 0;
                m = m + 1 == s ? 0 : m + 1;
            }
        }
    }
    job.estimates = checks.holder == 1 ? 1 : 0;
    job.twoSectionNeck = (tool.lengthDef.type == kLength3 || tool.lengthDef.type == kLength3A) ? 1 : 0;
    job.L2 = tool.lengthDef.value[1];
    job.L3 = tool.lengthDef.value[2];
    job.L4 = tool.lengthDef.value[3];
    job.firstRow = firstRow;
    job.endRow = endRow;
    job.reach = R;
    job.required = &ks.required;
    job.stepX = std::fabs(dx);
    job.stepY = std::fabs(dy);
    return 1;
}

int32_t sim_stamp_tool(KernelState& ks, const KernelInputs& in, int32_t runKind, int32_t step, double dx, double dy,
                       double dz)
{
    const int32_t halfCode = sim_half_code(in.move.motion, in.move.plane, dx, dy, dz);
    // The last stamp counts only for the stamp its caller says follows it.
    const int32_t follows = ks.follows;
    ks.follows = 0;
    const StampRecord prev = ks.lastStamp;
    ks.lastStamp.valid = 0;

    // The compiler checks that every kind has its stamp.
    switch (ToolKind(in.tool.kind)) {
    case kToolScriber:
        return sim_stamp_scriber(ks, in, runKind, step);
    case kToolRadius:
        return sim_stamp_radius_mill(ks, in, runKind, step, halfCode, dx, dy);
    case kToolDrill:
    case kToolBall:
    case kToolFlat:
    case kToolBull:
    case kToolTaperBall:
    case kToolVertical:
    case kToolOval:
        break;
    }
    // Every other kind, and a kind only a plug-in names, has the general profile.

    // A profile that falls somewhere, like the radius mill's, walks its whole footprint: behind a
    // step its lowest ring lowers points the part inside it left standing.
    const double riseFrom = sim_profile_rise_from(in.tool);
    StampJob job;
    if (!sim_prepare_stamp(ks, in, runKind, step, riseFrom > 0 ? 0 : halfCode, dx, dy, job, ks.move)) return 0;
    ks.move.halfCode = halfCode;
    job.ringR = std::sqrt(riseFrom);
    job.ringR2 = riseFrom;

    const KernelGridParams& g = ks.grid;
    const ProfileKey key = sim_profile_key(in.tool);
    const int32_t neverFalls = sim_profile_never_falls(in.tool, job.tip[2], ks.move.centreHeight);
    job.neverFalls = neverFalls;
    // A half footprint starts where the last step was: it walks too little of what that left
    // covered to pay for the look.
    const bool sameGrid = prev.heights == g.heights && prev.nx == g.nx && prev.ny == g.ny && prev.pitch == g.pitch;
    if (ks.skipCovered && follows && halfCode == 0 && prev.valid && neverFalls && sameGrid && prev.profile == key)
        sim_stamp_bound(job, in.tool, prev);

    // The required stick-out and neck estimates feed back into the walk (the raised neck is the
    // reject height of the next point), so a stamp that makes them runs as one band.
    const int64_t cells = (int64_t(job.endRow) - job.firstRow + 1) * (int64_t(ks.move.endCol) - ks.move.firstCol + 1);
    const int split = (!job.highSpeed && !job.estimates && cells >= ks.pool.minParallelCells) ? 1 : 0;
    const int32_t bands = thr_run_bands(ks.pool, job, job.firstRow, job.endRow, split);
    sim_merge_bands(ks, in, job, bands);

    if (neverFalls) {
        StampRecord& r = ks.lastStamp;
        r.valid = 1;
        for (size_t i = 0; i < 3; ++i) r.tip[i] = job.tip[i];
        r.heights = g.heights;
        r.nx = g.nx;
        r.ny = g.ny;
        r.pitch = g.pitch;
        r.firstCol = ks.move.firstCol;
        r.endCol = ks.move.endCol;
        r.firstRow = job.firstRow;
        r.endRow = job.endRow;
        r.profile = key;
    }

    if (ks.result.cut) in.grid.shape = 2;
    return ks.result.cut;
}
