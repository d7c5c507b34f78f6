// STL import: detection, the facet reader of the three passes, the grid sizing, the
// rasteriser, the dip filter and the outline drawing; see stl_import.h.
#include "work/stl_import.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <strings.h>
#include <sys/stat.h>
#include <vector>

#include "core/geometry.h"
#include "platform/byteorder.h"
#include "platform/numtext.h"
#include "platform/paths.h"
#include "work/work_pitch.h"

namespace {

constexpr size_t kBinaryHeader = 84;
constexpr size_t kBinaryRecord = 50;
constexpr size_t kMaxLine = 255;  // characters of an ASCII line, its line feed not counted

struct FileCloser {
    void operator()(FILE* f) const { std::fclose(f); }
};
using File = std::unique_ptr<FILE, FileCloser>;

bool finite3(const StlVertex& v) { return std::isfinite(v[0]) && std::isfinite(v[1]) && std::isfinite(v[2]); }

bool facet_finite(const StlFacet& f) { return finite3(f.v[0]) && finite3(f.v[1]) && finite3(f.v[2]); }

// Case-blind comparison of the line at `p` with a keyword over exactly its length.
bool keyword_at(std::string_view line, size_t p, std::string_view word)
{
    return line.size() - p >= word.size() && ::strncasecmp(line.data() + p, word.data(), word.size()) == 0;
}

// The three numbers of a "vertex" or "facet" line from `at`: each starts at the first of
// "1234567890-." (the end of the line reads as 0, as a line feed there would), and the second
// and third are looked for after the next blank or tab. A plus sign is thus skipped.
StlVertex three_numbers(std::string_view line, size_t at)
{
    StlVertex out{};
    constexpr std::string_view kStart = "1234567890-.";
    for (size_t k = 0; k < 3; ++k) {
        if (k > 0) {
            at = line.find_first_of(" \t", at);
            if (at == std::string_view::npos) return out;
        }
        at = line.find_first_of(kStart, at);
        if (at == std::string_view::npos) return out;
        out[k] = num_parse_double(line.substr(at));
    }
    return out;
}

// Reads the facets of one file in order, for every pass alike, reporting the progress of the
// bytes read and letting the window pump as the passes do.
class FacetReader {
public:
    FacetReader(WorkLoadHost& host, int kind) : host_(host), binary_(kind != kFileKindStlText), swapped_(kind == kFileKindStlMotorola) {}

    // kWorkFileOk, or kWorkFileWriteError when the file does not open.
    int open(std::string_view path)
    {
        file_.reset(path_fopen(path, "rb"));
        if (!file_) return kWorkFileWriteError;
        struct stat st;
        size_ = ::fstat(fileno(file_.get()), &st) == 0 ? uint64_t(st.st_size) : 0;
        return kWorkFileOk;
    }
    uint64_t size() const { return size_; }

    // The next complete facet: 1; 0 at the end of the facets; kWorkFileDestroyed for a broken
    // file; kWorkFileWriteError when reading fails.
    int next(StlFacet& f) { return binary_ ? next_binary(f) : next_text(f); }

private:
    // ---- binary ----
    int next_binary(StlFacet& f)
    {
        if (!header_read_) {
            uint8_t head[kBinaryHeader];
            if (!read_exact(head, sizeof head)) return broken_or_error();
            uint32_t count = le_get_u32(head + 80);
            if (swapped_) stl_swap_words(&count, 1);
            remaining_ = count;
            header_read_ = true;
            host_.progress_add(kBinaryHeader);
            host_.progress_refresh();
        }
        if (remaining_ == 0) return 0;
        uint8_t rec[kBinaryRecord];
        // A count past the end of the file (a .DME is not checked before) ends at the first
        // record that is cut short.
        if (!read_exact(rec, sizeof rec)) return broken_or_error();
        --remaining_;
        uint32_t words[12];
        for (size_t k = 0; k < 12; ++k) words[k] = le_get_u32(rec + 4 * k);
        if (swapped_) stl_swap_words(words, 12);
        float values[12];
        std::memcpy(values, words, sizeof values);
        for (size_t k = 0; k < 3; ++k) f.normal[k] = double(values[k]);
        for (size_t i = 0; i < 3; ++i)
            for (size_t k = 0; k < 3; ++k) f.v[i][k] = double(values[3 + 3 * i + k]);
        host_.progress_add(kBinaryRecord);
        host_.progress_refresh();
        host_.pump();
        return 1;
    }

    bool read_exact(uint8_t* out, size_t n)
    {
        while (n > 0) {
            if (pos_ == len_ && !fill()) return false;
            size_t take = std::min(n, len_ - pos_);
            std::memcpy(out, buffer_.data() + pos_, take);
            pos_ += take;
            out += take;
            n -= take;
        }
        return true;
    }

    int broken_or_error() const { return read_error_ ? kWorkFileWriteError : kWorkFileDestroyed; }

    // ---- ASCII ----
    int next_text(StlFacet& f)
    {
        std::string_view line;
        for (;;) {
            const int rc = next_line(line);
            if (rc != 1) return rc;
            host_.progress_add(line_bytes_);
            host_.progress_refresh();
            const size_t p = line.find_first_of("efsovEFSOV");
            if (p == std::string_view::npos) continue;
            host_.pump();
            if (keyword_at(line, p, "facet")) {
                normal_ = three_numbers(line, p + 6);
            } else if (keyword_at(line, p, "outer")) {
                vertices_ = 0;
            } else if (keyword_at(line, p, "vertex")) {
                // A fourth vertex line has no place in the facet.
                if (vertices_ < 3) facet_.v[size_t(vertices_)] = three_numbers(line, p + 6);
                if (vertices_ < 4) ++vertices_;
            } else if (keyword_at(line, p, "endloop") || keyword_at(line, p, "end loop")) {
                const bool complete = vertices_ >= 3;
                vertices_ = 0;
                if (!complete) continue;
                facet_.normal = normal_;
                f = facet_;
                return 1;
            } else if (keyword_at(line, p, "endsolid") || keyword_at(line, p, "end solid")) {
                return 0;
            }
        }
    }

    // The next line without its line feed: 1, 0 at the end of the file, kWorkFileDestroyed for
    // a line longer than kMaxLine, kWorkFileWriteError when reading fails.
    int next_line(std::string_view& line)
    {
        line_.clear();
        for (;;) {
            if (pos_ == len_ && !fill()) {
                if (read_error_) return kWorkFileWriteError;
                if (line_.empty()) return 0;
                line_bytes_ = line_.size();
                line = line_;
                return 1;
            }
            const uint8_t* start = buffer_.data() + pos_;
            const void* lf = std::memchr(start, '\n', len_ - pos_);
            const size_t take = lf ? size_t(static_cast<const uint8_t*>(lf) - start) : len_ - pos_;
            if (line_.size() + take > kMaxLine) return kWorkFileDestroyed;
            line_.append(reinterpret_cast<const char*>(start), take);
            pos_ += take;
            if (lf) {
                ++pos_;
                line_bytes_ = line_.size() + 1;
                line = line_;
                return 1;
            }
        }
    }

    bool fill()
    {
        if (eof_) return false;
        if (buffer_.empty()) buffer_.resize(size_t(1) << 20);
        len_ = std::fread(buffer_.data(), 1, buffer_.size(), file_.get());
        pos_ = 0;
        if (len_ == 0) {
            eof_ = true;
            read_error_ = std::ferror(file_.get()) != 0;
            return false;
        }
        return true;
    }

    WorkLoadHost& host_;
    const bool binary_, swapped_;
    File file_;
    uint64_t size_ = 0;
    std::vector<uint8_t> buffer_;
    size_t pos_ = 0, len_ = 0;
    bool eof_ = false, read_error_ = false;
    bool header_read_ = false;
    uint64_t remaining_ = 0;
    std::string line_;
    size_t line_bytes_ = 0;
    StlVertex normal_{};
    StlFacet facet_{};
    int32_t vertices_ = 0;
};

// The size of the file in bytes, 0 when it cannot be had: the total of a pass's progress.
uint64_t file_size(std::string_view path)
{
    File f(path_fopen(path, "rb"));
    struct stat st;
    return f && ::fstat(fileno(f.get()), &st) == 0 ? uint64_t(st.st_size) : 0;
}

StlVertex cross(const StlVertex& a, const StlVertex& b, const StlVertex& c)
{
    const double e1[3] = {b[0] - a[0], b[1] - a[1], b[2] - a[2]};
    const double e2[3] = {c[0] - a[0], c[1] - a[1], c[2] - a[2]};
    return {e1[1] * e2[2] - e1[2] * e2[1], e1[2] * e2[0] - e1[0] * e2[2], e1[0] * e2[1] - e1[1] * e2[0]};
}

// The facet's normal from its vertices, of unit length when it has one.
StlVertex normal_from_vertices(const StlFacet& f)
{
    StlVertex n = cross(f.v[0], f.v[1], f.v[2]);
    const double len = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
    if (len > 0.0)
        for (double& c : n) c /= len;
    return n;
}

// The unit vectors from the point to the vertices: false (class 1) when one is within 0.01.
bool unit_vectors(const StlFacet& f, double x, double y, double u[3][2])
{
    for (size_t i = 0; i < 3; ++i) {
        const double ux = f.v[i][0] - x, uy = f.v[i][1] - y;
        const double len = std::sqrt(ux * ux + uy * uy);
        if (len < 0.01) return false;
        u[i][0] = ux / len;
        u[i][1] = uy / len;
    }
    return true;
}

double clamp_cos(double c) { return std::clamp(c, -1.0, 1.0); }
double dot(const double a[2], const double b[2]) { return a[0] * b[0] + a[1] * b[1]; }
double cross2(const double a[2], const double b[2]) { return a[0] * b[1] - a[1] * b[0]; }

// Class 3 or 0 by the sum of the signed angles the three edges subtend.
int angle_sum_class(const double u[3][2], const double c[3])
{
    double sum = 0.0;
    for (size_t i = 0; i < 3; ++i) {
        const double a = std::acos(c[i]);
        sum += cross2(u[i], u[(i + 1) % 3]) >= 0.0 ? a : -a;
    }
    return std::fabs(sum) > 6.0 ? 3 : 0;
}

// The edge classes shared by both forms: the cosines, and 2 as soon as one shows the point on
// its edge.
int edge_class(const double u[3][2], double c[3])
{
    for (size_t i = 0; i < 3; ++i) c[i] = clamp_cos(dot(u[i], u[(i + 1) % 3]));
    for (size_t i = 0; i < 3; ++i)
        if (c[i] < -0.999999) return 2;
    return -1;
}

// Rows and columns of a facet's window as doubles first, so that a facet far off the grid
// never meets an integer conversion it cannot have.
bool facet_window(const StlFrame& frame, double lo, double hi, double origin, int32_t last, int32_t& first,
                  int32_t& end)
{
    const double k = 1.0 / frame.pitch;
    const double a = std::max(0.0, std::trunc((lo - origin) * k + 0.1));
    const double b = std::min(double(last), std::trunc((hi - origin) * k + 0.1));
    if (!(a <= b)) return false;
    first = int32_t(a);
    end = int32_t(b);
    return true;
}

// Rasterises one facet (its vertices turned, its normal final) into the grid.
void rasterize_facet(WorkLoadHost& host, const StlFacet& f, const StlFrame& frame, float* grid)
{
    const StlVertex& n = f.normal;
    double lo[3], hi[3];
    for (size_t k = 0; k < 3; ++k) {
        lo[k] = std::min({f.v[0][k], f.v[1][k], f.v[2][k]});
        hi[k] = std::max({f.v[0][k], f.v[1][k], f.v[2][k]});
    }
    int32_t ix0, ix1, iy0, iy1;
    if (!facet_window(frame, lo[0], hi[0], frame.originX, frame.nx - 1, ix0, ix1)) return;
    if (!facet_window(frame, lo[1], hi[1], frame.originY, frame.ny - 1, iy0, iy1)) return;
    const double d = n[0] * f.v[0][0] + n[1] * f.v[0][1] + n[2] * f.v[0][2];
    const bool large = uint64_t(ix1 - ix0 + 1) * uint64_t(iy1 - iy0 + 1) > 7999999;
    for (int32_t iy = iy0; iy <= iy1; ++iy) {
        const double y = frame.originY + iy * frame.pitch;
        float* row = grid + size_t(iy) * size_t(frame.nx);
        bool inside = false;
        for (int32_t ix = ix0; ix <= ix1; ++ix) {
            const double x = frame.originX + ix * frame.pitch;
            const int r = stl_point_in_triangle_fast(f, x, y);
            if (r == 0) {
                // The facet is convex: a row that has been inside ends at its first point outside.
                if (inside) break;
                continue;
            }
            if (r == 3) inside = true;
            const double z = (d - x * n[0] - y * n[1]) / n[2];
            const double h = (z >= lo[2] - 5.0 && z <= hi[2] + 5.0) ? std::clamp(z, lo[2], hi[2]) : frame.bottomZ;
            row[ix] = std::max(row[ix], float(h));
        }
        if (large) host.pump();
    }
}

}  // namespace

void stl_swap_words(uint32_t* words, int count)
{
    for (int i = 0; i < count; ++i) words[i] = __builtin_bswap32(words[i]);
}

int stl_detect_type_of(std::span<const uint8_t> head, uint64_t size)
{
    uint8_t b[256] = {};
    if (!head.empty()) std::memcpy(b, head.data(), std::min(head.size(), sizeof b));
    if (size == 0) return kFileKindNone;
    const bool mayBeBinary = size >= kBinaryHeader;
    const uint64_t n = mayBeBinary ? (size - kBinaryHeader) / kBinaryRecord : 0;
    const uint32_t c = le_get_u32(b + 80);
    // The binary tests come first: a binary header may hold the word "facet".
    if (mayBeBinary && uint64_t(c) == n) return kFileKindStlIntel;
    if (mayBeBinary && uint64_t(__builtin_bswap32(c)) == n) return kFileKindStlMotorola;
    for (size_t p = 0; p < 250; ++p)
        if (::strncasecmp(reinterpret_cast<const char*>(b + p), "facet", 5) == 0) return kFileKindStlText;
    if (mayBeBinary && c != 0 && n != 0 && uint64_t(c) <= n) return kFileKindStlIntel;
    return kFileKindNone;
}

int stl_detect_type(std::string_view path)
{
    File f(path_fopen(path, "rb"));
    if (!f) return kFileKindNone;
    struct stat st;
    if (::fstat(fileno(f.get()), &st) != 0) return kFileKindNone;
    uint8_t head[256];
    const size_t got = std::fread(head, 1, sizeof head, f.get());
    return stl_detect_type_of(std::span<const uint8_t>(head, got), uint64_t(st.st_size));
}

int stl_point_in_triangle(const StlFacet& facet, double x, double y)
{
    double u[3][2], c[3];
    if (!unit_vectors(facet, x, y, u)) return 1;
    if (edge_class(u, c) == 2) return 2;
    return angle_sum_class(u, c);
}

int stl_point_in_triangle_fast(const StlFacet& facet, double x, double y)
{
    double u[3][2], c[3];
    if (!unit_vectors(facet, x, y, u)) return 1;
    if (edge_class(u, c) == 2) return 2;
    // Off the edges and their lines, the angle sum is 0 or a whole turn, far from the test's
    // threshold: the three signs decide it. Near a line the angles do.
    const double s01 = cross2(u[0], u[1]), s12 = cross2(u[1], u[2]), s20 = cross2(u[2], u[0]);
    constexpr double kClear = 1e-9;
    if (std::fabs(s01) > kClear && std::fabs(s12) > kClear && std::fabs(s20) > kClear)
        return ((s01 > 0) == (s12 > 0) && (s12 > 0) == (s20 > 0)) ? 3 : 0;
    return angle_sum_class(u, c);
}

int stl_triangle_degenerate(const std::array<std::array<float, 3>, 3>& v)
{
    return (v[0] == v[1] || v[1] == v[2] || v[2] == v[0]) ? 1 : 0;
}

int stl_triangle_degenerate_d(const std::array<StlVertex, 3>& v)
{
    return (v[0] == v[1] || v[1] == v[2] || v[2] == v[0]) ? 1 : 0;
}

int stl_scan_min_max(WorkLoadHost& host, int kind, std::string_view path, const SwingParams& swing, StlExtents& out)
{
    out = StlExtents{};
    FacetReader reader(host, kind);
    int rc = reader.open(path);
    if (rc != kWorkFileOk) return rc;
    WorkProgressScope progress(host, reader.size(), "最大最小チェック", "Checking Min-Max");
    StlFacet f;
    while ((rc = reader.next(f)) == 1) {
        if (swing.on)
            for (StlVertex& v : f.v) work_rotate_load_point(swing, v);
        if (!facet_finite(f)) continue;
        ++out.facets;
        if (!stl_triangle_degenerate_d(f.v)) ++out.usable;
        for (const StlVertex& v : f.v)
            for (size_t k = 0; k < 3; ++k) {
                out.lo[k] = std::min(out.lo[k], v[k]);
                out.hi[k] = std::max(out.hi[k], v[k]);
            }
    }
    return rc == 0 ? kWorkFileOk : rc;
}

int stl_size_grid(const WorkGrid& grid, DefineSettings& define, const StlExtents& extents, WorkBuild& out)
{
    // Without a facet the extents would still be at their start values far off the origin.
    if (extents.usable == 0) return kWorkFileDestroyed;
    const double pitch = work_choose_pitch(define, extents.lo, extents.hi);
    if (!std::isfinite(pitch) || pitch <= 0.0) return kWorkFileBadPitch;
    double counts[2];
    for (size_t k = 0; k < 2; ++k) {
        const double c = std::trunc((extents.hi[k] - extents.lo[k]) * (1.0 / pitch) + 1.001);
        if (!std::isfinite(c) || c > double(INT32_MAX)) return kWorkFileNoResources;
        counts[k] = std::max(2.0, c);
    }
    WorkSize size;
    if (work_check_size(grid, int64_t(counts[0]), int64_t(counts[1]), size) != 1) return kWorkFileNoResources;
    out = WorkBuild{};
    out.nx = size.nx;
    out.ny = size.ny;
    out.pitch = pitch;
    out.originX = extents.lo[0];
    out.originY = extents.lo[1];
    out.bottomZ = extents.lo[2];
    out.topZ = extents.hi[2];
    out.baseZ = extents.lo[2];
    out.blockMin = extents.lo;
    out.blockMax = {(out.nx - 1) * pitch + out.originX, (out.ny - 1) * pitch + out.originY, extents.hi[2]};
    return 1;
}

int stl_rasterize(WorkLoadHost& host, int kind, std::string_view path, const SwingParams& swing, const StlFrame& frame,
                  float* grid, float base, uint64_t* rasterised)
{
    if (rasterised) *rasterised = 0;
    std::fill_n(grid, size_t(frame.nx) * size_t(frame.ny), base);
    FacetReader reader(host, kind);
    int rc = reader.open(path);
    if (rc != kWorkFileOk) return rc;
    const bool binary = kind != kFileKindStlText;
    StlFacet f;
    while ((rc = reader.next(f)) == 1) {
        if (!facet_finite(f)) continue;
        if (binary) {
            std::array<std::array<float, 3>, 3> v;
            for (size_t i = 0; i < 3; ++i)
                for (size_t k = 0; k < 3; ++k) v[i][k] = float(f.v[i][k]);
            if (stl_triangle_degenerate(v)) continue;
        } else if (stl_triangle_degenerate_d(f.v)) {
            continue;
        }
        if (!finite3(f.normal)) f.normal = {0.0, 0.0, 0.0};
        // A normal without X and Y on a facet that is not level is not to be believed.
        if (f.normal[0] == 0.0 && f.normal[1] == 0.0 && !(f.v[0][2] == f.v[1][2] && f.v[1][2] == f.v[2][2]))
            f.normal = normal_from_vertices(f);
        if (swing.on)
            for (StlVertex& v : f.v) work_rotate_load_point(swing, v);
        if ((f.v[0][0] == f.v[1][0] && f.v[1][0] == f.v[2][0]) || (f.v[0][1] == f.v[1][1] && f.v[1][1] == f.v[2][1]))
            continue;
        if (f.normal == StlVertex{0.0, 0.0, 0.0}) {
            f.normal = normal_from_vertices(f);
        } else if (swing.on) {
            GeoVec3 n{f.normal[0], f.normal[1], f.normal[2]};
            geo_rotate_point(n, swing.axis, swing.sine, swing.cosine);
            f.normal = {n[0], n[1], n[2]};
        }
        if (std::fabs(f.normal[2]) < 1e-8) continue;
        if (rasterised) ++*rasterised;
        rasterize_facet(host, f, frame, grid);
    }
    return rc == 0 ? kWorkFileOk : rc;
}

int stl_calc_z(WorkLoadHost& host, int kind, std::string_view path, const SwingParams& swing, WorkBuild& build)
{
    const StlFrame frame{build.nx, build.ny, build.pitch, build.originX, build.originY, build.bottomZ};
    WorkProgressScope progress(host, file_size(path), "Z値算出", "Calculating Z-Value");
    const int rc = stl_rasterize(host, kind, path, swing, frame, build.heights.data(), float(build.bottomZ));
    build.baseZ = build.bottomZ;
    return rc;
}

int stl_calc_model_z(WorkLoadHost& host, const StlFrame& frame, float* grid, int kind, std::string_view path, int merge,
                     uint64_t* rasterised)
{
    WorkProgressScope progress(host, file_size(path), merge ? "マージZ値算出" : "基準Z値算出",
                           merge ? "Calculating Merge Z-Value" : "Calculating Basic Z-Value");
    return stl_rasterize(host, kind, path, SwingParams{}, frame, grid, kModelNoData, rasterised);
}

int work_load_stl(WorkLoadHost& host, int kind, std::string_view path, const SwingParams& swing, WorkGrid& grid,
                  WorkState& state, DisplayHost& display, DefineSettings& define, StlExtents* extents)
{
    StlExtents box;
    int rc = stl_scan_min_max(host, kind, path, swing, box);
    if (extents) *extents = box;
    if (rc != kWorkFileOk) return rc;
    DefineSettings chosen = define;
    WorkBuild build;
    rc = stl_size_grid(grid, chosen, box, build);
    if (rc != 1) return rc;
    if (work_build_alloc(grid, build) != 1) return kWorkFileNoResources;
    rc = stl_calc_z(host, kind, path, swing, build);
    if (rc != kWorkFileOk) return rc;
    if (work_adopt_build(grid, build, state, display, define) != 1) return kWorkFileNoResources;
    define.work_pitch_setting = chosen.work_pitch_setting;
    define.move_pitch = chosen.move_pitch;
    return kWorkFileOk;
}

void work_filter_dips(WorkGrid& grid)
{
    if (!grid.heights) return;
    const double b = grid.bottomZ;
    auto fill = [b](float a, float& m, float c) {
        if (a > b + 0.1 && std::fabs(m - b) < 0.0001 && c > b + 0.1) m = float((double(a) + double(c)) * 0.5);
    };
    const size_t nx = size_t(grid.nx), ny = size_t(grid.ny);
    float* h = grid.heights;
    for (size_t iy = 0; iy < ny; ++iy)
        for (size_t i = 0; i + 2 < nx; ++i) fill(h[iy * nx + i], h[iy * nx + i + 1], h[iy * nx + i + 2]);
    for (size_t ix = 0; ix < nx; ++ix)
        for (size_t i = 0; i + 2 < ny; ++i) fill(h[i * nx + ix], h[(i + 1) * nx + ix], h[(i + 2) * nx + ix]);
}

int stl_draw_wireframe(WorkLoadHost& host, int kind, std::string_view path, const SwingParams& swing, double originX,
                       double originY, DisplayHost& display, StlOutlineSink& sink)
{
    FacetReader reader(host, kind);
    int rc = reader.open(path);
    if (rc != kWorkFileOk) return rc;
    StlFacet f;
    while ((rc = reader.next(f)) == 1) {
        if (swing.on)
            for (StlVertex& v : f.v) work_rotate_load_point(swing, v);
        if (!facet_finite(f)) continue;
        std::array<int16_t, 4> x{}, y{};
        for (size_t i = 0; i < 3; ++i)
            display.draw_project_point16(f.v[i][0] - originX, f.v[i][1] - originY, f.v[i][2], &x[i], &y[i]);
        x[3] = x[0];
        y[3] = y[0];
        sink.draw_facet_outline(x, y);
    }
    return rc == 0 ? kWorkFileOk : rc;
}
