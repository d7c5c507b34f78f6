// Picking in the view: the cell under a point, the radii of the measuring picks, the NC line of a
// cell.
#include "view/pick.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>

#include "core/textio.h"

namespace {

// Answers what lies under or around a picked place, using the work grid and the program file.
// draw_screen_to_cell compares the cursor with stored screen positions, while view_cell_radii
// feeds neighbouring heights to view_radius_of_heights. view_three_point_radius needs just its
// three points, and view_read_nc_line opens the file afresh on each call. Results go back through
// return values and output arguments, with no state kept between calls. In screenXY all x values
// come first, followed by all y values from index cellCount on.
RasterPoint screen_point(const WorkGrid& g, int32_t column, int32_t row)
{
    const size_t at = size_t(row) * size_t(g.nx) + size_t(column);
    return RasterPoint{g.screenXY[at], g.screenXY[size_t(g.cellCount) + at]};
}

using Vec = std::array<double, 3>;

Vec sub(const Vec& a, const Vec& b) { return {a[0] - b[0], a[1] - b[1], a[2] - b[2]}; }
Vec cross(const Vec& a, const Vec& b)
{
    return {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
}
double dot(const Vec& a, const Vec& b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }
double length(const Vec& a) { return std::sqrt(dot(a, a)); }

// The longest line kept for showing; the rest of a longer line is counted, not kept.
constexpr size_t kShownLineBytes = 65536;

struct FileCloser {
    void operator()(FILE* f) const { std::fclose(f); }
};

}  // namespace

// The outputs are set to "no cell" first, so each failing return leaves column -1 and row 0. Loop
// indexes count displayed mesh points; multiplying by meshStep gives grid columns and rows, so
// mesh column 3 at step 4 is grid column 12.
int draw_screen_to_cell(const ScreenGrid& s, const WorkGrid& g, const RasterRect& view, int32_t x, int32_t y,
                        int32_t& column, int32_t& row)
{
    column = -1;
    row = 0;
    if (!(x > view.left && x < view.right && y > view.top && y < view.bottom)) return 0;
    if (g.shape == 0 || !screen_grid_usable(g) || s.columnCount < 2 || s.rowCount < 2) return 0;
    const WalkRange& r = s.visibleRange;
    const int32_t cd = s.walk.columnDirection, rd = s.walk.rowDirection;
    // A direction of 0 would keep the loops below from advancing.
    if (cd == 0 || rd == 0) return 0;
    // The walk range runs from the back to the front: the front is tried first.
    for (int32_t k = r.lastRow; (k - r.firstRow) * rd >= 0; k -= rd) {
        // Index k names the facet between mesh rows k and k + 1, so the last row starts none.
        if (k < 0 || k > s.rowCount - 2) continue;
        const int32_t iy = k * s.meshStep, dy = screen_grid_facet_depth(s, k);
        for (int32_t j = r.lastColumn; (j - r.firstColumn) * cd >= 0; j -= cd) {
            if (j < 0 || j > s.columnCount - 2) continue;
            const int32_t ix = j * s.meshStep, dx = screen_grid_facet_width(s, j);
            const std::array<RasterPoint, 4> p{screen_point(g, ix, iy), screen_point(g, ix + dx, iy),
                                               screen_point(g, ix, iy + dy), screen_point(g, ix + dx, iy + dy)};
            const auto [minX, maxX] = std::minmax({p[0].x, p[1].x, p[2].x, p[3].x});
            const auto [minY, maxY] = std::minmax({p[0].y, p[1].y, p[2].y, p[3].y});
            if (x < minX || x > maxX || y < minY || y > maxY) continue;
            // Must list the corners in the same order as `p`, since `best` indexes both.
            const std::array<int32_t, 4> cols{ix, ix + dx, ix, ix + dx}, rows{iy, iy, iy + dy, iy + dy};
            size_t best = 0;
            int32_t bestDistance = INT32_MAX;
            for (size_t i = 0; i < 4; ++i) {
                const int32_t d = std::abs(p[i].x - x) + std::abs(p[i].y - y);
                // The strict comparison keeps the earlier corner on a tie.
                if (d < bestDistance) {
                    bestDistance = d;
                    best = i;
                }
            }
            column = cols[best];
            row = rows[best];
            return 1;
        }
    }
    return 0;
}

// The circle's centre is (u, t), with t its height; a negative t puts it below the surface, hence
// a crest. For a = b = -1 and p = 1, t is -1, u is 0 and the result -1. The pitch p must not be 0,
// as u divides by it.
double view_radius_of_heights(float a, float b, double p)
{
    const float sum = a + b;
    if (sum == 0.0f) return kRadiusPlane;
    const double aa = a, bb = b, p2 = p * p;
    const double t = (2 * p2 + aa * aa + bb * bb) * 0.5 / double(sum);
    const double u = ((2 * aa * t - aa * aa) - p2) * 0.5 / p;
    // Adding 0.5 before truncation rounds to the nearest tenth: 2.37 becomes 23.7, then 24.2, 24
    // and finally 2.4.
    const double radius = std::trunc(std::sqrt(t * t + u * u) * 10 + 0.5) * 0.1;
    return t < 0 ? -radius : radius;
}

// Each axis moves in from the edge by itself: column 0 is measured at column 1 for R(X), while
// R(Y) keeps column 0.
std::array<double, 2> view_cell_radii(const WorkGrid& g, int32_t column, int32_t row)
{
    std::array<double, 2> out{kRadiusPlane, kRadiusPlane};
    if (!g.heights || g.nx < 1 || g.ny < 1) return out;
    auto z = [&g](int32_t c, int32_t r) { return g.heights[size_t(r) * size_t(g.nx) + size_t(c)]; };
    const int32_t r0 = std::clamp(row, 0, g.ny - 1), c0 = std::clamp(column, 0, g.nx - 1);
    // Fewer than 3 points along an axis have no neighbours on both sides of any point.
    if (g.nx >= 3) {
        const int32_t c = std::clamp(column, 1, g.nx - 2);
        // Heights are taken relative to the middle point, because the circle formula expects that
        // point at (0, 0).
        const float h0 = z(c, r0);
        out[0] = view_radius_of_heights(z(c - 1, r0) - h0, z(c + 1, r0) - h0, g.pitch);
    }
    if (g.ny >= 3) {
        const int32_t r = std::clamp(row, 1, g.ny - 2);
        const float h0 = z(c0, r);
        out[1] = view_radius_of_heights(z(c0, r - 1) - h0, z(c0, r + 1) - h0, g.pitch);
    }
    return out;
}

// The centre is where the perpendicular bisectors of the two chords meet in the plane of the
// points. For (1,0,0), (0,1,0), (-1,0,0), t is about -0.707, which leads from M2 = (-0.5, 0.5, 0)
// to the origin and radius 1.
double view_three_point_radius(const Vec& p1, const Vec& p2, const Vec& p3)
{
    const Vec m1{(p1[0] + p2[0]) / 2, (p1[1] + p2[1]) / 2, (p1[2] + p2[2]) / 2};
    const Vec m2{(p2[0] + p3[0]) / 2, (p2[1] + p3[1]) / 2, (p2[2] + p3[2]) / 2};
    const Vec e1 = sub(p2, p1), e2 = sub(p3, p2);
    const Vec n = cross(e1, e2);
    // Collinear when the sine of the angle between the two chords vanishes, whatever their size.
    const double l1 = length(e1), l2 = length(e2), ln = length(n);
    // The limit scales with both chord lengths, so small triangles aren't taken for lines; the
    // zero tests catch coinciding neighbours.
    if (l1 == 0 || l2 == 0 || !(ln > 1e-12 * l1 * l2)) return kRadiusLine;
    Vec d1 = cross(e1, n), d2 = cross(e2, n);
    const double ld1 = length(d1), ld2 = length(d2);
    for (size_t i = 0; i < 3; ++i) {
        d1[i] /= ld1;
        d2[i] /= ld2;
    }
    // M2 + t d2 = M1 + s d1, solved in the coordinate pair where the two directions are most
    // apart, so that picks a fraction of a millimetre apart are as good as far ones.
    double bestDet = 0, t = 0;
    for (size_t pair = 0; pair < 3; ++pair) {
        const size_t i = pair, j = (pair + 1) % 3;
        const double det = d2[i] * d1[j] - d2[j] * d1[i];
        // A determinant of 0 never passes, so the division below is defined.
        if (std::fabs(det) <= std::fabs(bestDet)) continue;
        bestDet = det;
        t = ((m1[i] - m2[i]) * d1[j] - (m1[j] - m2[j]) * d1[i]) / det;
    }
    if (bestDet == 0) return kRadiusLine;
    const Vec centre{m2[0] + t * d2[0], m2[1] + t * d2[1], m2[2] + t * d2[2]};
    return length(sub(p3, centre));
}

int32_t view_read_nc_line(const std::string& path, int32_t line, std::string& text, int64_t& offset)
{
    text.clear();
    offset = 0;
    std::unique_ptr<FILE, FileCloser> f(txt_fopen(path, "rb"));
    if (!f) return kNcLineNoFile;
    // Tested after the open, so a file that doesn't open reports kNcLineNoFile even for a line
    // below 1.
    if (line < 1) return kNcLineMissing;
    std::string current;
    for (int32_t n = 1;; ++n) {
        current.clear();
        int c;
        bool any = false;
        while ((c = std::getc(f.get())) != EOF) {
            any = true;
            if (n == line) {
                // The newline is kept even past the limit, so the stripping below still recognises
                // the line end.
                if (current.size() < kShownLineBytes || c == '\n') current.push_back(char(c));
            }
            else ++offset;
            if (c == '\n') break;
        }
        // Reading no byte at all means the file ended before this line; a last line without a
        // newline still counts.
        if (!any) {
            offset = 0;
            return kNcLineMissing;
        }
        if (n == line) break;
    }
    if (!current.empty() && current.back() == '\n') {
        current.pop_back();
        // A "\r" is removed just when a newline followed it; one at the very end of the file stays
        // in the text.
        if (!current.empty() && current.back() == '\r') current.pop_back();
    }
    text = std::move(current);
    return kNcLineFound;
}
