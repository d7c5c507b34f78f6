// G68 coordinate rotation and the mirror that follows it.
#include "nc/nc_rotation.h"

namespace {

// A range check only: callers use the entries directly as indices into NcVec, so {0, 1, 2} passes
// and {0, 1, 3} fails. Whether the three differ is not tested.
bool valid_axes(const std::array<int32_t, 3>& axes)
{
    for (int32_t a : axes)
        if (a < 0 || a > 2) return false;
    return true;
}

// The count is held to 0 to 2 because it indexes the two-element centre array; a stored 3 gives 2.
// With 0 the level loops do nothing, while the mirror still applies.
int32_t active_levels(const NcState& s)
{
    if (s.rotationState != 2) return 0;
    return s.rotationLevels < 0 ? 0 : s.rotationLevels > 2 ? 2 : s.rotationLevels;
}

// Level centres in the order of each level's axis triple, scaled like programmed points so that
// a G51 scaling moves them.
std::array<NcVec, 2> level_centres(const NcContext& nc, int32_t levels)
{
    std::array<NcVec, 2> centre{};
    for (int32_t i = 0; i < levels; ++i)
        nc_scale_point(nc, nc.state.rotationAxes[size_t(i)], nc.state.rotationCentre[size_t(i)], centre[size_t(i)]);
    return centre;
}

void apply_levels(const NcState& s, int32_t levels, const std::array<NcVec, 2>& centre, NcVec& point)
{
    // Counts down so that the last defined level turns the point first and level 0 turns that
    // result. Rotations about different centres do not commute, so the other direction would end
    // at another point.
    for (int32_t i = levels - 1; i >= 0; --i)
        nc_rotate_about_centre(s, point, s.rotationAxes[size_t(i)], s.rotationCos[size_t(i)], s.rotationSin[size_t(i)],
                               centre[size_t(i)]);
}

void apply_mirror(const NcState& s, NcVec& point)
{
    // Reflects each mirrored axis on its own: with the mirror centre at 10, a coordinate of 3
    // becomes 2 * 10 - 3 = 17.
    for (size_t a = 0; a < 3; ++a)
        if (s.mirror[a]) point[a] = 2.0 * s.mirrorCentre[a] - point[a];
}

NcVec cross(const NcVec& a, const NcVec& b)
{
    return {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
}

} // namespace

void nc_rotate_about_centre(const NcState& state, NcVec& point, const std::array<int32_t, 3>& axes, double cos,
                            double sin, const NcVec& centre)
{
    if (!valid_axes(axes)) return;
    const size_t a1 = size_t(axes[0]), a2 = size_t(axes[1]), a3 = size_t(axes[2]);
    // Entry 0 is read whichever level is being applied, so the form of level 0 decides for level 1
    // as well.
    if (state.rotationAxisWord[0] == 0) {
        // Both offsets are taken before point[a1] is overwritten. With centre (10, 0), cos 0 and
        // sin 1, the point (12, 0) has offsets (2, 0) and lands on (10, 2).
        double dx = point[a1] - centre[0];
        double dy = point[a2] - centre[1];
        point[a1] = dx * cos - dy * sin + centre[0];
        point[a2] = dx * sin + dy * cos + centre[1];
    } else {
        // The same input as (12, 0) about (10, 0) turns about the origin to (0, 12) here, and the
        // shift makes it (10, 12).
        double x = point[a1], y = point[a2];
        point[a1] = x * cos - y * sin + centre[0];
        point[a2] = x * sin + y * cos + centre[1];
        point[a3] = point[a3] + centre[2];
    }
}

// A direction has no position, so no centre enters, and its component on the third axis stays as
// it is.
void nc_rotate_vector(NcVec& vector, const std::array<int32_t, 3>& axes, double cos, double sin)
{
    if (!valid_axes(axes)) return;
    const size_t a1 = size_t(axes[0]), a2 = size_t(axes[1]);
    double x = vector[a1], y = vector[a2];
    vector[a1] = x * cos - y * sin;
    vector[a2] = x * sin + y * cos;
}

void nc_rotate_point(const NcContext& nc, NcVec& point)
{
    const int32_t levels = active_levels(nc.state);
    apply_levels(nc.state, levels, level_centres(nc, levels), point);
    apply_mirror(nc.state, point);
}

void nc_rotate_move(const NcContext& nc, std::span<NcVec> points)
{
    const int32_t levels = active_levels(nc.state);
    const std::array<NcVec, 2> centre = level_centres(nc, levels);
    // The centres do not depend on the points, so one set serves the whole span, and each point
    // gets the same result as from nc_rotate_point.
    for (NcVec& p : points) apply_levels(nc.state, levels, centre, p);
    for (NcVec& p : points) apply_mirror(nc.state, p);
}

void nc_rotate_cutting_side(NcContext& nc)
{
    // Unlike the point functions, this one applies no mirror.
    const NcState& s = nc.state;
    if (s.gCode == 68) return;
    const int32_t levels = active_levels(s);
    const std::array<NcVec, 2> centre = level_centres(nc, levels);
    NcMove& m = nc.move;
    const bool arc = m.motion == 2 || m.motion == 3;
    for (int32_t i = levels - 1; i >= 0; --i) {
        const std::array<int32_t, 3>& axes = s.rotationAxes[size_t(i)];
        const double c = s.rotationCos[size_t(i)], sn = s.rotationSin[size_t(i)];
        nc_rotate_about_centre(s, m.cutEnd, axes, c, sn, centre[size_t(i)]);
        if (!arc) continue;
        nc_rotate_about_centre(s, m.centre, axes, c, sn, centre[size_t(i)]);
        nc_rotate_about_centre(s, m.cutCentre, axes, c, sn, centre[size_t(i)]);
        nc_rotate_vector(m.startDir, axes, c, sn);
        nc_rotate_vector(m.normal, axes, c, sn);
        // Needs the normal and startDir already turned by this level, so it comes last. A normal
        // of (0, 0, 1) with startDir (1, 0, 0) gives (0, 1, 0).
        m.startTangent = cross(m.normal, m.startDir);
    }
}
