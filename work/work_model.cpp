// Turned and reference models; see work_model.h.
#include "work/work_model.h"

#include <algorithm>
#include <cmath>
#include <new>

#include "work/stl_import.h"

namespace {

// Builds height grids from other sources: a stored work turned about X or Y, and a model file laid
// onto the work's own grid. A turned load takes two passes, dmf_scan_rotated to find the box and
// grid size and dmf_read_rotated to draw the heights, with work_build_alloc called between them;
// work_swing_held runs that chain on the held work. Models go through work_load_model_into, which
// reads, resamples or rasterises into a buffer its caller has sized. The basic model then replaces
// the held one, while a merge model stays in the caller's vector until work_merge_model applies
// it.
void widen(WorkBuild& b, const std::array<double, 3>& p)
{
    for (size_t k = 0; k < 3; ++k) {
        b.blockMin[k] = std::min(b.blockMin[k], p[k]);
        b.blockMax[k] = std::max(b.blockMax[k], p[k]);
    }
}

void widen_turned(WorkBuild& b, const SwingParams& swing, std::array<double, 3> p)
{
    work_rotate_load_point(swing, p);
    widen(b, p);
}

// One closed profile of the turned load: the points (a, z) along the source row or column,
// turned, drawn into the target line `set` indexes; only the segments running towards larger
// positions are drawn.
template <class Point, class Set>
void draw_profile(const std::vector<Point>& profile, double pitch, int32_t count, Set set)
{
    for (size_t k = 0; k + 1 < profile.size(); ++k) {
        const double up = profile[k].u, uq = profile[k + 1].u;
        // Going round the closed outline, the upper side runs towards larger positions and the
        // underside runs back. After a half turn the roles swap and the closing bottom line
        // supplies the heights. Skipping equal positions also keeps the division below from
        // dividing by zero.
        if (!(up < uq)) continue;
        const double zp = profile[k].z, zq = profile[k + 1].z;
        // With pitch 0.5, a segment from 0.7 to 1.6 gives indices 1 to 3; index 1 lies at 0.5,
        // before the segment, and is skipped, so points 2 and 3 are set.
        const double first = std::trunc(up / pitch), last = std::trunc(uq / pitch);
        // The index stays a double until it is known to lie within 0 and count, so the cast to
        // int32_t cannot overflow.
        for (double id = std::max(first, 0.0); id <= last && id < double(count); ++id) {
            const double at = id * pitch;
            if (at < up || at > uq) continue;
            set(int32_t(id), float(((uq - at) * zp + (at - up) * zq) / (uq - up)));
        }
    }
}

struct ProfilePoint {
    double u = 0, z = 0;
};

const char* model_caption(int mode) { return mode == kModelMerge ? "Merge Model" : "Basic Model"; }

void report_memory(MessageHost& messages, const char* caption) { messages.message_box("Memory over!", caption); }

void report_destroyed(MessageHost& messages) { messages.message_box("Data Destroyed!", "Data error"); }

// A work file as a model: read directly when its grid is the work's, else resampled.
int load_dmf_model(WorkLoadHost& host, MessageHost& messages, const WorkGrid& grid, DmfState& state,
                   std::string_view path, float* target)
{
    std::vector<uint8_t> bytes;
    DmfImage image;
    WorkSize refused;
    int rc = dmf_read_file(path, state, grid, dmf_name_is_compressed(path), bytes, image, &refused);
    if (rc != kWorkFileOk) {
        work_report_load_result(messages, rc, &refused);
        return rc;
    }
    const DmfHeader& h = image.header;
    // The origin may differ by up to 0.001, but size and pitch must match exactly, because the
    // direct read puts stored point n into cell n without any interpolation.
    const bool same = std::fabs(grid.originX - image.origin[0]) <= 0.001 &&
                      std::fabs(grid.originY - image.origin[1]) <= 0.001 && h.nx == grid.nx && h.ny == grid.ny &&
                      h.pitchFirst == grid.pitch;
    double pitch = 0;
    if (same) {
        dmf_read_heights(image, state, h.nx, h.ny, pitch, std::span<float>(target, grid.cellCount));
        return kWorkFileOk;
    }
    WorkSize size;
    std::vector<float> source;
    try {
        // A refused size is thrown as bad_alloc so that it shares the report and result of a
        // failed allocation.
        if (work_check_size(grid, h.nx, h.ny, size) != 1) throw std::bad_alloc();
        source.resize(size_t(size.cells));
    } catch (const std::bad_alloc&) {
        report_memory(messages, "Calculation for Basic Model");
        return kWorkFileNoResources;
    }
    // This read also supplies `pitch`, so the source frame can only be built after it.
    dmf_read_heights(image, state, h.nx, h.ny, pitch, source);
    const HeightGridFrame from{h.nx, h.ny, image.origin[0], image.origin[1], pitch};
    const HeightGridFrame to{grid.nx, grid.ny, grid.originX, grid.originY, grid.pitch};
    WorkProgressScope progress(host, grid.cellCount, "Set Z-Value", "Set Z-Value");
    dmf_resample(from, source.data(), to, target, host);
    return kWorkFileOk;
}

}  // namespace

int dmf_scan_rotated(const DmfImage& image, DmfState& state, const SwingParams& swing, const WorkGrid& limits,
                     WorkBuild& out, DmfRotatedSource& source)
{
    // A turn about Z moves the points across both rows and columns, which the profiles of the
    // second pass cannot follow.
    if (swing.axis != 0 && swing.axis != 1) return kWorkFileNoTurn;
    const DmfHeader& h = image.header;
    out = WorkBuild{};
    source = DmfRotatedSource{h.nx, h.ny, h.storage, image.origin[0], image.origin[1], h.pitch, 0.0f};
    out.pitch = h.pitch;
    // Without a unit in the image only the flag is cleared; dmf_unit keeps its earlier value.
    if (image.unit != 0.0f) {
        state.dmf_unit = image.unit;
        state.dmf_file_int = 1;
    } else {
        state.dmf_file_int = 0;
    }
    // The box starts inside out, so the first point widened into it sets both limits.
    out.blockMin = {9999999.0, 9999999.0, 9999999.0};
    out.blockMax = {-9999999.0, -9999999.0, -9999999.0};
    const double p = h.pitch;
    const double x0 = source.originX, y0 = source.originY;
    const double x1 = x0 + (h.nx - 1) * p, y1 = y0 + (h.ny - 1) * p;
    // With this storage one height serves the whole grid, so the four turned corners already bound
    // the surface.
    if (h.storage == 1) {
        const double v = dmf_stored_height(image, 0);
        for (double x : {x0, x1})
            for (double y : {y0, y1}) widen_turned(out, swing, {x, y, v});
    } else {
        for (int32_t iy = 0; iy < h.ny; ++iy)
            for (int32_t ix = 0; ix < h.nx; ++ix)
                widen_turned(out, swing,
                             {x0 + ix * p, y0 + iy * p,
                              double(dmf_stored_height(image, uint64_t(iy) * uint64_t(h.nx) + uint64_t(ix)))});
    }
    // The underside is a flat rectangle, so its corners are enough. They belong in the box because
    // the turn can make them its highest or outermost points.
    source.bottom = dmf_trailer_bottom(image);
    for (double x : {x0, x1})
        for (double y : {y0, y1}) widen_turned(out, swing, {x, y, double(source.bottom)});

    out.baseZ = out.blockMin[2];
    double counts[2];
    for (size_t k = 0; k < 2; ++k) {
        // Steps are rounded to the nearest and one is added for the end point. At pitch 0.5 an
        // extent of 10.0 gives 21.5, so 21 points; 10.3 gives 22.1, so 22 points.
        const double c = std::trunc((out.blockMax[k] - out.blockMin[k]) * (1.0 / p) + 1.5);
        // Tested before the conversion to int64_t below, which is undefined for a value that is
        // not finite or does not fit.
        if (!std::isfinite(c) || c > double(INT32_MAX)) return kWorkFileNoResources;
        counts[k] = std::max(2.0, c);
    }
    WorkSize size;
    if (work_check_size(limits, int64_t(counts[0]), int64_t(counts[1]), size) != 1) return kWorkFileNoResources;
    out.nx = size.nx;
    out.ny = size.ny;
    // The box now ends on the last grid point instead of the turned extent: 22 points at pitch 0.5
    // span 10.5, not 10.3.
    out.blockMax[0] = out.blockMin[0] + (out.nx - 1) * p;
    out.blockMax[1] = out.blockMin[1] + (out.ny - 1) * p;
    return 1;
}

void dmf_read_rotated(const DmfImage& image, const SwingParams& swing, const DmfRotatedSource& source,
                      WorkBuild& build)
{
    // Points that no profile crosses keep the lowest height of the turned box, and it is also the
    // floor for the maximum taken below.
    std::fill(build.heights.begin(), build.heights.end(), float(build.baseZ));
    const double p = source.pitch;
    const double bottom = source.bottom;
    auto height = [&](int32_t ix, int32_t iy) {
        return double(dmf_stored_height(image, uint64_t(iy) * uint64_t(source.nx) + uint64_t(ix)));
    };
    // Gives a turned point as its distance from the new grid's edge along X (0) or Y (1), plus its
    // height, which is the form draw_profile expects.
    auto turned = [&](double x, double y, double z, size_t along) {
        std::array<double, 3> q{x, y, z};
        work_rotate_load_point(swing, q);
        return ProfilePoint{q[along] - build.blockMin[along], q[2]};
    };
    const size_t nx = size_t(build.nx);
    std::vector<ProfilePoint> profile;
    if (swing.axis == 1) {
        const double first = source.originX, last = first + (source.nx - 1) * p;
        // A turn about Y leaves Y as it was, so source row iy lands in build row iy and each row
        // can be drawn by itself. The second limit keeps the writes inside the build.
        for (int32_t iy = 0; iy < source.ny && iy < build.ny; ++iy) {
            const double y = source.originY + iy * p;
            profile.clear();
            // The outline starts at the bottom, climbs to the surface, follows it, drops at the
            // far end and returns here. Without the closing segment a half turn would leave no
            // upper side to draw.
            profile.push_back(turned(first, y, bottom, 0));
            for (int32_t ix = 0; ix < source.nx; ++ix) profile.push_back(turned(first + ix * p, y, height(ix, iy), 0));
            profile.push_back(turned(last, y, bottom, 0));
            profile.push_back(turned(first, y, bottom, 0));
            float* row = build.heights.data() + size_t(iy) * nx;
            // A turned surface can fold over itself, so several segments may cross one point; the
            // highest wins in whatever order they come.
            draw_profile(profile, p, build.nx, [&](int32_t i, float z) { row[i] = std::max(row[i], z); });
        }
    } else {
        const double first = source.originY, last = first + (source.ny - 1) * p;
        for (int32_t ix = 0; ix < source.nx && ix < build.nx; ++ix) {
            const double x = source.originX + ix * p;
            profile.clear();
            profile.push_back(turned(x, first, bottom, 1));
            for (int32_t iy = 0; iy < source.ny; ++iy) profile.push_back(turned(x, first + iy * p, height(ix, iy), 1));
            profile.push_back(turned(x, last, bottom, 1));
            profile.push_back(turned(x, first, bottom, 1));
            // A column's cells lie nx floats apart, hence the stride in the lambda below.
            float* column = build.heights.data() + size_t(ix);
            draw_profile(profile, p, build.ny, [&](int32_t i, float z) {
                float& cell = column[size_t(i) * nx];
                cell = std::max(cell, z);
            });
        }
    }
    build.bottomZ = build.blockMin[2];
    build.topZ = build.blockMax[2];
    build.originX = build.blockMin[0];
    build.originY = build.blockMin[1];
}

int work_swing_held(WorkGrid& grid, WorkState& state, DmfState& dmf, DisplayHost& display, DefineSettings& define,
                    const SwingParams& swing)
{
    if (swing.axis != 0 && swing.axis != 1) return kWorkFileNoTurn;
    std::vector<uint8_t> bytes;
    // The held work is encoded to a work file in memory, so both passes read it just as they would
    // a loaded file.
    if (dmf_encode(grid, dmf, 1, 0, bytes) != kDmfOk) return kWorkFileNoResources;
    DmfImage image;
    if (dmf_read_header(bytes, image) != kDmfOk) return kWorkFileNoResources;
    // The held work's own image says nothing about the files the user read.
    DmfState scratch = dmf;
    WorkBuild build;
    DmfRotatedSource source;
    // The scan writes the unit into its state argument; that goes to the scratch copy and is
    // dropped on return.
    int rc = dmf_scan_rotated(image, scratch, swing, grid, build, source);
    if (rc != 1) return rc;
    if (work_build_alloc(grid, build) != 1) return kWorkFileNoResources;
    dmf_read_rotated(image, swing, source, build);
    // The image is not used after the second pass, so its buffer is released before the adoption
    // allocates new layers.
    bytes = {};
    return work_adopt_build(grid, build, state, display, define) == 1 ? kWorkFileOk : kWorkFileNoResources;
}

void dmf_resample(const HeightGridFrame& source, const float* zs, const HeightGridFrame& target, float* zt,
                  WorkLoadHost& host)
{
    // Every target point starts without data, so the loops can simply skip those outside the
    // source.
    std::fill_n(zt, size_t(target.nx) * size_t(target.ny), kModelNoData);
    const double ps = source.pitch, x0 = source.originX, y0 = source.originY;
    const double lastX = x0 + (source.nx - 1) * ps, lastY = y0 + (source.ny - 1) * ps;
    const size_t snx = size_t(source.nx);
    auto z = [&](int32_t ix, int32_t iy) { return zs[size_t(iy) * snx + size_t(ix)]; };
    for (int32_t j = 0; j < target.ny; ++j) {
        host.progress_add(uint64_t(target.nx));
        host.progress_refresh();
        const double y = target.originY + j * target.pitch;
        if (y < y0 || y > lastY) continue;
        // The last row interpolates in the last cell.
        int32_t t = int32_t(std::clamp(std::trunc((y - y0) / ps), 0.0, double(source.ny - 1)));
        // With 5 rows, a point exactly on the last one gives t = 4, which has no row above it; t =
        // 3 with dy equal to the pitch yields the same height.
        if (t + 1 >= source.ny) t = source.ny - 2;
        const double dy = y - (y0 + t * ps);
        float* row = zt + size_t(j) * size_t(target.nx);
        for (int32_t i = 0; i < target.nx; ++i) {
            const double x = target.originX + i * target.pitch;
            if (x < x0 || x > lastX) continue;
            int32_t b = int32_t(std::clamp(std::trunc((x - x0) * (1.0 / ps)), 0.0, double(source.nx - 1)));
            if (b + 1 >= source.nx) b = source.nx - 2;
            const double dx = x - (x0 + b * ps);
            double h;
            // The diagonal splits the cell, and this half is anchored at the near corner. With
            // pitch 1, near corner 10, X neighbour 12 and Y neighbour 14, the point dx 0.25, dy
            // 0.5 gets 10 + 0.5 + 2 = 12.5.
            if (dx + dy <= ps) {
                const float base = z(b, t);
                const double term = (double(z(b + 1, t) - base) * dx + double(z(b, t + 1) - base) * dy) * (1.0 / ps);
                h = double(base) + double(float(term));
            } else {
                // The other half is anchored at the far corner, so ex and ey are zero or negative.
                // With a far corner of 20 added to that cell, dx 0.75, dy 0.5 gives 20 - 1.5 - 4 =
                // 14.5. Both planes share the diagonal's corners, so the surface has no step
                // there.
                const float base = z(b + 1, t + 1);
                const double ex = x - (x0 + (b + 1) * ps), ey = y - (y0 + (t + 1) * ps);
                const double term =
                    (double(base - z(b, t + 1)) * ex + double(base - z(b + 1, t)) * ey) * (1.0 / ps);
                h = double(base) + double(float(term));
            }
            row[i] = float(h);
        }
    }
}

int work_load_model_into(WorkLoadHost& host, MessageHost& messages, const WorkGrid& grid, DmfState& state,
                         std::string_view path, int mode, int pluginSlot, float* target)
{
    const int kind = work_model_kind(path, pluginSlot);
    // Returned without a message, since the caller has to report this result.
    if (kind >= kFileKindPluginFirst && kind <= kFileKindPluginLast) return kWorkFileNeedsPlugin;
    if (kind == kFileKindDmf) return load_dmf_model(host, messages, grid, state, path, target);
    if (!work_kind_is_stl(kind)) {
        report_destroyed(messages);
        return kWorkFileDestroyed;
    }
    const StlFrame frame{grid.nx, grid.ny, grid.pitch, grid.originX, grid.originY, grid.bottomZ};
    uint64_t rasterised = 0;
    int rc = stl_calc_model_z(host, frame, target, kind, path, mode == kModelMerge, &rasterised);
    // A model without a facet to rasterise would pass for loaded with no data at all.
    if (rc == kWorkFileOk && rasterised == 0) rc = kWorkFileDestroyed;
    if (rc == kWorkFileDestroyed) report_destroyed(messages);
    else if (rc != kWorkFileOk) work_report_load_result(messages, rc);
    return rc;
}

int work_load_basic_model(WorkLoadHost& host, MessageHost& messages, WorkGrid& grid, DmfState& state,
                          std::string_view path, int pluginSlot)
{
    WorkLayer<float> side;
    if (grid.cellCount == 0 || side.alloc(grid.cellCount) != 1) {
        report_memory(messages, model_caption(kModelBasic));
        return kWorkFileNoResources;
    }
    // Loading goes into `side`, so the held basic model stays usable if it fails; memory must hold
    // both layers for that time.
    const int rc = work_load_model_into(host, messages, grid, state, path, kModelBasic, pluginSlot, side.data());
    if (rc != kWorkFileOk) return rc;
    grid.basic.swap(side);
    grid.basicCapCells = int32_t(grid.cellCount);
    return kWorkFileOk;
}

int work_load_merge_model(WorkLoadHost& host, MessageHost& messages, const WorkGrid& grid, DmfState& state,
                          std::string_view path, int pluginSlot, std::vector<float>& target)
{
    // Unlike the basic model, an earlier merge model is given up at the start, whether or not the
    // new one loads.
    target.clear();
    try {
        if (grid.cellCount == 0) throw std::bad_alloc();
        target.resize(grid.cellCount);
    } catch (const std::bad_alloc&) {
        target = {};
        report_memory(messages, model_caption(kModelMerge));
        return kWorkFileNoResources;
    }
    const int rc = work_load_model_into(host, messages, grid, state, path, kModelMerge, pluginSlot, target.data());
    // A failed load may have written part of the heights, so the vector is emptied rather than
    // left looking usable.
    if (rc != kWorkFileOk) target = {};
    return rc;
}

void work_merge_model(WorkGrid& grid, const float* merge, int priority)
{
    if (!grid.heights || !merge) return;
    bool changed = false;
    const bool lines = !grid.lines.empty();
    for (uint32_t i = 0; i < grid.cellCount; ++i) {
        const float m = merge[i];
        float& h = grid.heights[i];
        // With a work height of 10 and bottom 0, Higher takes 12 but not 8, while Lower takes 8
        // but neither 12 nor -1. Equal heights change nothing, so such points keep their paint.
        const bool take = priority >= 1 ? m > h : (m < h && double(m) >= grid.bottomZ);
        if (!take) continue;
        h = m;
        grid.paint[i] = 0;
        if (lines) grid.lines[i] = 0;
        changed = true;
        // Raising can only lift the top, so a running maximum is enough here.
        if (priority >= 1) grid.topZ = std::max(grid.topZ, double(m));
    }
    if (changed) {
        grid.shape = 2;
        // Every point was painted; the changed ones are not any more.
        if (grid.paintState == 1) grid.paintState = 2;
    }
    // Lowering may have cut away the highest point, so the top has to be searched for again over
    // all cells.
    if (priority < 1) {
        float top = -999999.0f;
        for (uint32_t i = 0; i < grid.cellCount; ++i) top = std::max(top, grid.heights[i]);
        grid.topZ = top;
    }
    grid.blockMax[2] = grid.topZ;
}
