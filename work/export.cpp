// STL and VRML export of the work.
#include "work/export.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <new>
#include <vector>

#include "platform/byteorder.h"
#include "work/work_files.h"

namespace {

// Bytes gathered before they go to the file.
constexpr size_t kSinkBytes = size_t(1) << 20;
// Room a caller may ask for at once: a facet's text with the longest numbers a float gives.
constexpr size_t kSinkRoom = 4096;

// The file being written through a large buffer, the numbers formatted in it directly. The
// caller's `stop` is asked whenever the buffer goes out; a refused stop or write error makes
// every later write do nothing.
class ExportSink {
public:
    ExportSink(FileReplace& file, const std::function<bool()>& stop) : file_(file), stop_(stop) {}

    // False when the buffer cannot be had.
    bool open()
    {
        try {
            buffer_.resize(kSinkBytes);
        } catch (const std::bad_alloc&) {
            return false;
        }
        return true;
    }

    // A pointer to at least `room` (at most kSinkRoom) free bytes; advance() takes what was put.
    char* room(size_t room)
    {
        if (used_ + room > buffer_.size()) flush();
        return buffer_.data() + used_;
    }
    void advance(char* end) { used_ = size_t(end - buffer_.data()); }

    void text(std::string_view s)
    {
        if (s.size() > kSinkRoom) {
            flush();
            write(s.data(), s.size());
            return;
        }
        char* p = room(s.size());
        std::memcpy(p, s.data(), s.size());
        advance(p + s.size());
    }
    void bytes(const void* data, size_t count) { text(std::string_view(static_cast<const char*>(data), count)); }
    FileReplace& file() { return file_; }

    // Sends what is gathered to the file. False once a write failed or the stop was asked.
    bool flush()
    {
        if (used_ > 0 && !failed()) write(buffer_.data(), used_);
        used_ = 0;
        if (!stopped_ && stop_ && stop_()) stopped_ = true;
        return !failed();
    }

    bool stopped() const { return stopped_; }
    bool failed() const { return stopped_ || file_.error != 0; }

private:
    void write(const char* data, size_t count)
    {
        if (!failed()) file_replace_write(file_, data, count);
    }

    FileReplace& file_;
    const std::function<bool()>& stop_;
    std::vector<char> buffer_;
    size_t used_ = 0;
    bool stopped_ = false;
};

// Text pieces put at `p`, returning the end.
char* put(char* p, std::string_view s)
{
    std::memcpy(p, s.data(), s.size());
    return p + s.size();
}

char* put_fixed(char* p, double v) { return stl_format_fixed(p, v); }

char* put_int(char* p, long long v) { return std::to_chars(p, p + 24, v).ptr; }

// "%f %f %f" of three values.
char* put_three(char* p, double a, double b, double c)
{
    p = put_fixed(p, a);
    *p++ = ' ';
    p = put_fixed(p, b);
    *p++ = ' ';
    return put_fixed(p, c);
}

// Heights and single-precision coordinates of the grid points.
struct GridPoints {
    const WorkGrid& g;
    size_t nx;
    float h(int32_t ix, int32_t iy) const { return g.heights[size_t(iy) * nx + size_t(ix)]; }
    float x(int32_t ix) const { return float(g.originX + ix * g.pitch); }
    float y(int32_t iy) const { return float(g.originY + iy * g.pitch); }
};

// Walks the top surface in merged quads, calling emit(ix, iy, X, Y) for the quad whose corner
// points are (ix, iy) and (X, Y); emit returns false to stop the walk. The quads are disjoint
// rectangles taken in row order, so of the quads that cover a column at or above the current
// row only one started below it: one word per column (the row up to which the column is
// covered) holds all the covered flags the walk asks. Returns false when that row of words
// cannot be had.
template <class Emit>
bool walk_surface(const WorkGrid& g, Emit&& emit)
{
    const int32_t nx = g.nx, ny = g.ny;
    std::vector<int32_t> coveredTo;
    try {
        coveredTo.assign(size_t(nx), 0);
    } catch (const std::bad_alloc&) {
        return false;
    }
    GridPoints p{g, size_t(nx)};
    for (int32_t iy = 0; iy < ny - 1; ++iy) {
        auto is_covered = [&](int32_t ix) { return coveredTo[size_t(ix)] > iy; };
        for (int32_t ix = 0; ix < nx - 1; ++ix) {
            if (is_covered(ix)) continue;
            const float a = p.h(ix, iy), b = p.h(ix + 1, iy), c = p.h(ix, iy + 1), d = p.h(ix + 1, iy + 1);
            int32_t X = ix + 1, Y = iy + 1;
            if (a == b && a == c && a == d) {
                while (X < nx - 1 && !is_covered(X) && p.h(X + 1, iy) == a && p.h(X + 1, iy + 1) == a) ++X;
                auto row_is_flat = [&](int32_t row) {
                    for (int32_t k = ix; k <= X; ++k)
                        if (p.h(k, row) != a) return false;
                    return true;
                };
                while (Y < ny - 1 && row_is_flat(Y + 1)) ++Y;
            } else if (a == b && c == d) {
                while (X < nx - 1 && !is_covered(X) && p.h(X + 1, iy) == a && p.h(X + 1, iy + 1) == c) ++X;
            } else if (a == c && b == d) {
                while (Y < ny - 1 && p.h(ix, Y + 1) == a && p.h(X, Y + 1) == b) ++Y;
            }
            std::fill(coveredTo.begin() + ix, coveredTo.begin() + X, Y);
            if (!emit(ix, iy, X, Y)) return true;
        }
    }
    return true;
}

// Walks one wall's top edge of `count` points, calling emit(S, E) for every quad: flat runs
// whole, every sloped segment on its own.
template <class Height, class Emit>
void walk_wall(int32_t count, Height&& h, Emit&& emit)
{
    int32_t s = 0;
    for (int32_t i = 0; i + 1 < count; ++i) {
        bool last = i + 1 == count - 1;
        if (h(s) == h(i + 1) && !last) {
            if (h(i + 1) != h(i + 2)) {
                emit(s, i + 1);
                s = i + 1;
            }
        } else {
            emit(s, i + 1);
            s = i + 1;
        }
    }
}

using Point = std::array<float, 3>;

void write_facet(int kind, ExportSink& out, const Point& a, const Point& b, const Point& c, uint32_t& count)
{
    // Edge vectors in single precision, as the corners are; the product in double.
    float e1[3], e2[3];
    for (int k = 0; k < 3; ++k) {
        e1[k] = b[size_t(k)] - a[size_t(k)];
        e2[k] = c[size_t(k)] - a[size_t(k)];
    }
    double n[3] = {double(e1[1]) * e2[2] - double(e1[2]) * e2[1], double(e1[2]) * e2[0] - double(e1[0]) * e2[2],
                   double(e1[0]) * e2[1] - double(e1[1]) * e2[0]};
    double length = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
    if (!(length > 0.0)) return;
    for (double& v : n) v /= length;

    if (kind == kSaveStlText) {
        char* p = out.room(kSinkRoom);
        p = put(p, "  facet normal ");
        p = put_three(p, n[0], n[1], n[2]);
        p = put(p, "\n    outer loop\n");
        for (const Point* v : {&a, &b, &c}) {
            p = put(p, "      vertex ");
            p = put_three(p, double((*v)[0]), double((*v)[1]), double((*v)[2]));
            *p++ = '\n';
        }
        p = put(p, "    endloop\n  endfacet\n");
        out.advance(p);
        return;
    }
    uint8_t* record = reinterpret_cast<uint8_t*>(out.room(50));
    const float values[12] = {float(n[0]), float(n[1]), float(n[2]), a[0], a[1], a[2],
                              b[0],        b[1],        b[2],        c[0], c[1], c[2]};
    for (int k = 0; k < 12; ++k) {
        if (kind == kSaveStlMotorola) be_put_f32(record + 4 * k, values[k]);
        else le_put_f32(record + 4 * k, values[k]);
    }
    record[48] = record[49] = 0;
    out.advance(reinterpret_cast<char*>(record + 50));
    ++count;
}

void write_quad(int kind, ExportSink& out, const Quad& quad, uint32_t& count)
{
    write_facet(kind, out, quad.v[0], quad.v[1], quad.v[2], count);
    write_facet(kind, out, quad.v[3], quad.v[2], quad.v[1], count);
}

void write_colour_line(ExportSink& out, ColourRef c)
{
    char* p = out.room(kSinkRoom);
    p = put(p, "   diffuseColor ");
    p = put_three(p, double(c & 0xFF) / 255.0, double((c & 0xFFFF) >> 8) / 255.0, double((c >> 16) & 0xFF) / 255.0);
    *p++ = '\n';
    out.advance(p);
}

// The height of the solid's bottom face: the work's bottom, or its lowest point when a cut or a
// Z cut's drop left points below it, so that the faces still close the solid facing outward.
float solid_bottom(const WorkGrid& g)
{
    float b = float(g.bottomZ);
    for (uint32_t i = 0; i < g.cellCount; ++i) b = std::min(b, g.heights[i]);
    return b;
}

constexpr const char* kVrmlHead = "#VRML V2.0 utf8\nShape {\n appearance Appearance {\n  material Material {\n";

void write_vrml_faces(const WorkGrid& g, ExportSink& out, ColourRef colour, bool& memoryOk)
{
    const int32_t nx = g.nx, ny = g.ny;
    const int64_t N = int64_t(nx) * ny;
    GridPoints p{g, size_t(nx)};
    out.text(kVrmlHead);
    write_colour_line(out, colour);
    out.text("  }\n }\n  geometry IndexedFaceSet {\n    coord Coordinate {\n      point [\n");
    auto point_line = [&](double x, double y, double z, std::string_view end) {
        char* at = out.room(kSinkRoom);
        at = put(at, "        ");
        at = put_three(at, x, y, z);
        out.advance(put(at, end));
    };
    for (int32_t iy = 0; iy < ny && !out.failed(); ++iy)
        for (int32_t ix = 0; ix < nx; ++ix) point_line(double(p.x(ix)), double(p.y(iy)), double(p.h(ix, iy)), ",\n");
    const double ox = float(g.originX), oy = float(g.originY), b = solid_bottom(g);
    const double mx = float(g.originX + (nx - 1) * g.pitch), my = float(g.originY + (ny - 1) * g.pitch);
    point_line(ox, oy, b, ",\n");
    point_line(mx, oy, b, ",\n");
    point_line(ox, my, b, ",\n");
    point_line(mx, my, b, "\n");
    out.text("      ]\n    }\n    coordIndex [\n");

    // "  a b c d -1,\n" and the like: indices after a lead, each followed by a blank.
    auto face = [&](std::string_view lead, std::initializer_list<long long> indices, std::string_view end) {
        char* at = put(out.room(kSinkRoom), lead);
        bool first = true;
        for (long long i : indices) {
            if (!first) *at++ = ' ';
            first = false;
            at = put_int(at, i);
        }
        out.advance(put(at, end));
    };
    memoryOk = walk_surface(g, [&](int32_t ix, int32_t iy, int32_t X, int32_t Y) {
        const float pp = p.h(ix, iy), q = p.h(X, iy), r = p.h(ix, Y), s = p.h(X, Y);
        const long long i0 = int64_t(iy) * nx + ix, i1 = int64_t(iy) * nx + X;
        const long long i2 = int64_t(Y) * nx + X, i3 = int64_t(Y) * nx + ix;
        if ((pp == q && r == s) || (pp == r && q == s)) {
            face("  ", {i0, i1, i2, i3}, " -1,\n");
        } else {
            face("  ", {i0, i1, i3}, " -1,\n");
            face("  ", {i2, i3, i1}, " -1,\n");
        }
        return !out.failed();
    });
    auto point = [&](int64_t i) { face("", {(long long)i}, ",\n"); };
    auto close = [&](int64_t a, int64_t c) { face("", {(long long)a, (long long)c}, " -1,\n"); };
    for (int32_t i = nx - 1; i >= 0; --i) point(i);
    close(N, N + 1);
    for (int32_t k = ny - 1; k >= 0; --k) point(int64_t(k) * nx + nx - 1);
    close(N + 1, N + 3);
    for (int32_t i = 0; i < nx; ++i) point(int64_t(ny - 1) * nx + i);
    close(N + 3, N + 2);
    for (int32_t k = 0; k < ny; ++k) point(int64_t(k) * nx);
    close(N + 2, N);
    face("", {(long long)N, (long long)(N + 2), (long long)(N + 3), (long long)(N + 1)}, " -1\n");
    out.text("    ]\n  }\n}\n");
}

// One bit per grid point.
struct PointMarks {
    std::vector<uint64_t> words;
    size_t nx = 0;
    bool make(int32_t columns, int32_t rows)
    {
        nx = size_t(columns);
        try {
            words.assign((nx * size_t(rows) + 63) / 64, 0);
        } catch (const std::bad_alloc&) {
            return false;
        }
        return true;
    }
    void set(int32_t ix, int32_t iy)
    {
        const size_t i = size_t(iy) * nx + size_t(ix);
        words[i / 64] |= uint64_t(1) << (i % 64);
    }
    bool test(int32_t ix, int32_t iy) const
    {
        const size_t i = size_t(iy) * nx + size_t(ix);
        return (words[i / 64] >> (i % 64)) & 1;
    }
};

// The points inside the four edges of a quad, kept from quad to quad so that their room is
// allocated once.
using EdgePoints = std::array<std::vector<Point>, 4>;

// The facets of a quad whose edges carry corners of neighbouring quads: a fan around the
// middle of the four corners through every point of its outline, so that no corner of a
// neighbour ends in the middle of an edge here. Only merged quads get such points, and they
// are planar, so the fan covers exactly the quad. The outline runs V0, V1, V3, V2 with
// `between[k]` inside its k-th edge.
void write_split_quad(int kind, ExportSink& out, const Quad& q, const EdgePoints& between, std::vector<Point>& outline,
                      uint32_t& count)
{
    if (between[0].empty() && between[1].empty() && between[2].empty() && between[3].empty()) {
        write_quad(kind, out, q, count);
        return;
    }
    const Point* corners[4] = {&q.v[0], &q.v[1], &q.v[3], &q.v[2]};
    outline.clear();
    for (int k = 0; k < 4; ++k) {
        outline.push_back(*corners[k]);
        outline.insert(outline.end(), between[size_t(k)].begin(), between[size_t(k)].end());
    }
    Point centre;
    for (size_t k = 0; k < 3; ++k)
        centre[k] = float((double(q.v[0][k]) + q.v[1][k] + q.v[2][k] + q.v[3][k]) * 0.25);
    for (size_t i = 0; i < outline.size(); ++i)
        write_facet(kind, out, centre, outline[i], outline[(i + 1) % outline.size()], count);
}

// The closed solid as STL facets. The first pass marks every grid point that is a corner of a
// surface quad or an end of a wall run; the second writes each quad with the marked points along
// its edges, so that the facets meet edge to edge and the solid is closed.
void write_stl_solid(const WorkGrid& g, int kind, ExportSink& out, std::string_view path, bool& memoryOk)
{
    const int32_t nx = g.nx, ny = g.ny;
    const int32_t lastCol = nx - 1, lastRow = ny - 1;
    GridPoints p{g, size_t(nx)};
    uint32_t count = 0;
    if (kind == kSaveStlText) {
        out.text("solid\n");
    } else {
        std::array<char, 80> title = stl_binary_title(path);
        const uint8_t zero[4] = {};
        out.bytes(title.data(), title.size());
        out.bytes(zero, 4);
    }

    PointMarks corner;
    memoryOk = corner.make(nx, ny);
    if (!memoryOk) return;
    memoryOk = walk_surface(g, [&](int32_t ix, int32_t iy, int32_t X, int32_t Y) {
        corner.set(ix, iy);
        corner.set(X, iy);
        corner.set(ix, Y);
        corner.set(X, Y);
        return true;
    });
    if (!memoryOk) return;
    auto mark = [&](int32_t ix, int32_t iy) { corner.set(ix, iy); };
    walk_wall(nx, [&](int32_t i) { return p.h(i, 0); }, [&](int32_t s, int32_t e) { mark(s, 0), mark(e, 0); });
    walk_wall(ny, [&](int32_t i) { return p.h(lastCol, i); }, [&](int32_t s, int32_t e) { mark(lastCol, s), mark(lastCol, e); });
    walk_wall(nx, [&](int32_t i) { return p.h(i, lastRow); }, [&](int32_t s, int32_t e) { mark(s, lastRow), mark(e, lastRow); });
    walk_wall(ny, [&](int32_t i) { return p.h(0, i); }, [&](int32_t s, int32_t e) { mark(0, s), mark(0, e); });

    const float z0 = solid_bottom(g);
    EdgePoints between;
    std::vector<Point> outline;
    // The marked points strictly between two points of a row or a column, in walking order, into
    // `to`; `z` gives the height (the surface's, or the underside).
    auto row_points = [&](std::vector<Point>& to, int32_t iy, int32_t from, int32_t end, auto z) {
        to.clear();
        const int32_t step = end > from ? 1 : -1;
        for (int32_t ix = from + step; ix != end; ix += step)
            if (corner.test(ix, iy)) to.push_back({p.x(ix), p.y(iy), z(ix, iy)});
    };
    auto col_points = [&](std::vector<Point>& to, int32_t ix, int32_t from, int32_t end, auto z) {
        to.clear();
        const int32_t step = end > from ? 1 : -1;
        for (int32_t iy = from + step; iy != end; iy += step)
            if (corner.test(ix, iy)) to.push_back({p.x(ix), p.y(iy), z(ix, iy)});
    };
    auto top = [&](int32_t ix, int32_t iy) { return p.h(ix, iy); };
    auto under = [&](int32_t, int32_t) { return z0; };

    walk_surface(g, [&](int32_t ix, int32_t iy, int32_t X, int32_t Y) {
        Quad q;
        q.v[0] = {p.x(ix), p.y(iy), p.h(ix, iy)};
        q.v[1] = {p.x(X), p.y(iy), p.h(X, iy)};
        q.v[2] = {p.x(ix), p.y(Y), p.h(ix, Y)};
        q.v[3] = {p.x(X), p.y(Y), p.h(X, Y)};
        row_points(between[0], iy, ix, X, top);
        col_points(between[1], X, iy, Y, top);
        row_points(between[2], Y, X, ix, top);
        col_points(between[3], ix, Y, iy, top);
        write_split_quad(kind, out, q, between, outline, count);
        return !out.failed();
    });

    // A wall quad: its bottom edge (between[1]) carries the marked points at the underside, its
    // top edge (between[3]) those of the surface.
    auto wall = [&](const Quad& q) { write_split_quad(kind, out, q, between, outline, count); };
    between[0].clear();
    between[2].clear();
    // Front (y = originY, facing -Y) and back (y = maxY, facing +Y) follow a row; right
    // (x = maxX, +X) and left (x = originX, -X) a column. The back and left walls list their
    // corners the other way round so that they face out too.
    walk_wall(nx, [&](int32_t i) { return p.h(i, 0); }, [&](int32_t s, int32_t e) {
        const float y = p.y(0);
        Quad q;
        q.v = {{{p.x(s), y, p.h(s, 0)}, {p.x(s), y, z0}, {p.x(e), y, p.h(e, 0)}, {p.x(e), y, z0}}};
        row_points(between[1], 0, s, e, under);
        row_points(between[3], 0, e, s, top);
        wall(q);
    });
    walk_wall(ny, [&](int32_t i) { return p.h(lastCol, i); }, [&](int32_t s, int32_t e) {
        const float x = p.x(lastCol);
        Quad q;
        q.v = {{{x, p.y(s), p.h(lastCol, s)}, {x, p.y(s), z0}, {x, p.y(e), p.h(lastCol, e)}, {x, p.y(e), z0}}};
        col_points(between[1], lastCol, s, e, under);
        col_points(between[3], lastCol, e, s, top);
        wall(q);
    });
    walk_wall(nx, [&](int32_t i) { return p.h(i, lastRow); }, [&](int32_t s, int32_t e) {
        const float y = p.y(lastRow);
        Quad q;
        q.v = {{{p.x(e), y, p.h(e, lastRow)}, {p.x(e), y, z0}, {p.x(s), y, p.h(s, lastRow)}, {p.x(s), y, z0}}};
        row_points(between[1], lastRow, e, s, under);
        row_points(between[3], lastRow, s, e, top);
        wall(q);
    });
    walk_wall(ny, [&](int32_t i) { return p.h(0, i); }, [&](int32_t s, int32_t e) {
        const float x = p.x(0);
        Quad q;
        q.v = {{{x, p.y(e), p.h(0, e)}, {x, p.y(e), z0}, {x, p.y(s), p.h(0, s)}, {x, p.y(s), z0}}};
        col_points(between[1], 0, e, s, under);
        col_points(between[3], 0, s, e, top);
        wall(q);
    });
    const float ox = p.x(0), oy = p.y(0), mx = p.x(lastCol), my = p.y(lastRow);
    Quad bottom;
    bottom.v = {{{ox, oy, z0}, {ox, my, z0}, {mx, oy, z0}, {mx, my, z0}}};
    col_points(between[0], 0, 0, lastRow, under);
    row_points(between[1], lastRow, 0, lastCol, under);
    col_points(between[2], lastCol, lastRow, 0, under);
    row_points(between[3], 0, lastCol, 0, under);
    write_split_quad(kind, out, bottom, between, outline, count);

    if (kind == kSaveStlText) {
        out.text("endsolid\n");
        return;
    }
    uint8_t word[4];
    if (kind == kSaveStlMotorola) be_put_u32(word, count);
    else le_put_u32(word, count);
    // The count goes into the header, which has left the buffer by now.
    out.flush();
    if (!out.failed() && file_replace_seek(out.file(), 80)) file_replace_write(out.file(), word, 4);
}

} // namespace

namespace {

// Whether the "%f" texts of neighbouring coordinates differ, for the text kinds.
bool texts_differ(double a, double b)
{
    char ta[400], tb[400];
    const char* ea = put_fixed(ta, a);
    const char* eb = put_fixed(tb, b);
    return std::string_view(ta, size_t(ea - ta)) != std::string_view(tb, size_t(eb - tb));
}

// Whether the coordinates of `count` points from `origin` at `pitch`, in single precision (and
// for a text kind in their six decimals), grow from each point to the next.
bool coordinates_grow(double origin, double pitch, int32_t count, bool text)
{
    for (int32_t i = 0; i + 1 < count; ++i) {
        const float a = float(origin + i * pitch), b = float(origin + (i + 1) * pitch);
        if (!(b > a) || (text && !texts_differ(a, b))) return false;
    }
    return true;
}

// Runs a writer into a new file beside `path`, replacing the old one only when all was written.
template <class Write>
int write_replacing(std::string_view path, const std::function<bool()>& stop, Write&& write)
{
    FileReplace file;
    int rc = file_replace_open(file, path);
    if (rc != kFileOk) return rc;
    ExportSink out(file, stop);
    bool memoryOk = out.open();
    if (memoryOk) write(out, file, memoryOk);
    if (memoryOk) out.flush();
    if (!memoryOk || out.stopped()) {
        file_replace_abandon(file);
        return memoryOk ? kExportStopped : kFileNoResources;
    }
    rc = file_replace_commit(file, stop);
    return rc == kFileStopped ? kExportStopped : rc;
}

} // namespace

char* stl_format_fixed(char* p, double v)
{
    // v = m * 2^e exactly. For the values a work has (below 2^64 millionths) v * 10^6 is formed
    // exactly in 128 bits and rounded half to even, as printf rounds the exact binary value;
    // anything else goes the general way.
    uint64_t bits;
    std::memcpy(&bits, &v, sizeof bits);
    const bool negative = (bits >> 63) != 0;
    const int biased = int((bits >> 52) & 0x7FF);
    const uint64_t fraction = bits & ((uint64_t(1) << 52) - 1);
    auto general = [&] { return std::to_chars(p, p + 400, v, std::chars_format::fixed, 6).ptr; };
    if (biased == 0x7FF) return general();
    const uint64_t m = biased == 0 ? fraction : fraction | (uint64_t(1) << 52);
    const int e = biased == 0 ? -1074 : biased - 1075;
    using u128 = unsigned __int128;
    u128 q = 0;
    if (m != 0 && e >= 0) {
        if (e > 11) return general();
        q = (u128(m) << e) * 1000000u;
    } else if (m != 0) {
        const int s = -e;
        const u128 n = u128(m) * 1000000u;  // below 2^73
        if (s < 100) {
            q = n >> s;
            const u128 rest = n - (q << s), half = u128(1) << (s - 1);
            if (rest > half || (rest == half && (q & 1) != 0)) ++q;
        }
    }
    if ((q >> 64) != 0) return general();
    const uint64_t millionths = uint64_t(q);
    if (negative) *p++ = '-';
    p = std::to_chars(p, p + 24, millionths / 1000000u).ptr;
    *p++ = '.';
    uint64_t digits = millionths % 1000000u;
    for (int k = 5; k >= 0; --k) {
        p[k] = char('0' + digits % 10);
        digits /= 10;
    }
    return p + 6;
}

std::array<char, 80> stl_binary_title(std::string_view path)
{
    std::array<char, 80> title;
    title.fill(' ');
    size_t slash = path.find_last_of("/\\");
    std::string_view name = slash == std::string_view::npos ? path : path.substr(slash + 1);
    for (size_t k = 0; k < name.size() && k < title.size(); ++k) title[k] = name[k];
    return title;
}

int export_grid_check(const WorkGrid& grid, int kind)
{
    if (grid.nx < kExportMinPoints || grid.ny < kExportMinPoints) return kExportTooFewPoints;
    if (kind == kSaveVrmlPoints) {
        char t[400];
        const char* end = put_fixed(t, grid.pitch);
        return std::string_view(t, size_t(end - t)) == "0.000000" ? kExportPitchTooFine : kFileOk;
    }
    const bool text = kind == kSaveStlText || kind == kSaveVrmlFacets;
    if (!coordinates_grow(grid.originX, grid.pitch, grid.nx, text) ||
        !coordinates_grow(grid.originY, grid.pitch, grid.ny, text))
        return kExportPitchTooFine;
    return kFileOk;
}

uint64_t export_memory_bytes(uint64_t nx, uint64_t ny)
{
    // The buffer, the corner marks, the covered rows and the edge points of one quad.
    return kSinkBytes + (nx * ny + 63) / 64 * 8 + 4 * nx + 4 * 12 * (2 * (nx + ny) + 8);
}

int stl_write_work(const WorkGrid& grid, int kind, std::string_view path, ColourRef workColour,
                   const std::function<bool()>& stop)
{
    if (kind < kSaveStlText || kind > kSaveVrmlFacets || !grid.heights ||
        grid.heightsA.count() < size_t(std::max(grid.nx, 0)) * size_t(std::max(grid.ny, 0)))
        return kFileFailed;
    const int fault = export_grid_check(grid, kind);
    if (fault != kFileOk) return fault;
    return write_replacing(path, stop, [&](ExportSink& out, FileReplace&, bool& memoryOk) {
        if (kind == kSaveVrmlFacets) write_vrml_faces(grid, out, workColour, memoryOk);
        else write_stl_solid(grid, kind, out, path, memoryOk);
    });
}

int vrml_write_elevation_grid(const WorkGrid& grid, std::string_view path, ColourRef workColour,
                              const std::function<bool()>& stop)
{
    if (!grid.heights || grid.heightsA.count() < size_t(std::max(grid.nx, 0)) * size_t(std::max(grid.ny, 0)))
        return kFileFailed;
    const int fault = export_grid_check(grid, kSaveVrmlPoints);
    if (fault != kFileOk) return fault;
    return write_replacing(path, stop, [&](ExportSink& out, FileReplace&, bool&) {
        GridPoints p{grid, size_t(grid.nx)};
        out.text(kVrmlHead);
        write_colour_line(out, workColour);
        out.text("  }\n }\n geometry ElevationGrid {\n");
        char* at = put(out.room(kSinkRoom), "  xDimension ");
        at = put_int(put(put_int(at, grid.nx), "\n  zDimension "), grid.ny);
        at = put(put_fixed(put(at, "\n  xSpacing "), grid.pitch), "\n  zSpacing ");
        at = put(put_fixed(at, grid.pitch), "\n  height[\n");
        out.advance(at);
        for (int32_t iy = grid.ny - 1; iy >= 0 && !out.failed(); --iy) {
            for (int32_t ix = 0; ix < grid.nx; ++ix) {
                const bool lastValue = iy == 0 && ix == grid.nx - 1;
                char* v = put_fixed(put(out.room(kSinkRoom), "  "), double(p.h(ix, iy)));
                out.advance(put(v, lastValue ? "\n" : ",\n"));
            }
        }
        out.text("  ]\n }\n}\n");
    });
}
