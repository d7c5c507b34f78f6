// STL and VRML export of the work.
#include "work/export.h"

#include <algorithm>

#include <cmath>
#include <new>
#include <vector>

#include "platform/byteorder.h"
#include "platform/numtext.h"
#include "work/work_files.h"

namespace {

// Heights and single-precision coordinates of the grid points.
struct GridPoints {
    const WorkGrid& g;
    size_t nx;
    float h(int32_t ix, int32_t iy) const { return g.heights[size_t(iy) * nx + size_t(ix)]; }
    float x(int32_t ix) const { return float(g.originX + ix * g.pitch); }
    float y(int32_t iy) const { return float(g.originY + iy * g.pitch); }
};

// Walks the top surface in merged quads, calling emit(ix, iy, X, Y) for the quad whose corner
// points are (ix, iy) and (X, Y). Returns false when the covered flags cannot be had.
template <class Emit>
bool walk_surface(const WorkGrid& g, Emit&& emit)
{
    const int32_t nx = g.nx, ny = g.ny;
    std::vector<uint8_t> covered;
    try {
        covered.assign(size_t(nx) * size_t(ny), 0);
    } catch (const std::bad_alloc&) {
        return false;
    }
    GridPoints p{g, size_t(nx)};
    auto is_covered = [&](int32_t ix, int32_t iy) { return covered[size_t(iy) * size_t(nx) + size_t(ix)] != 0; };
    for (int32_t iy = 0; iy < ny - 1; ++iy) {
        for (int32_t ix = 0; ix < nx - 1; ++ix) {
            if (is_covered(ix, iy)) continue;
            const float a = p.h(ix, iy), b = p.h(ix + 1, iy), c = p.h(ix, iy + 1), d = p.h(ix + 1, iy + 1);
            int32_t X = ix + 1, Y = iy + 1;
            if (a == b && a == c && a == d) {
                while (X < nx - 1 && !is_covered(X, iy) && p.h(X + 1, iy) == a && p.h(X + 1, iy + 1) == a) ++X;
                auto row_is_flat = [&](int32_t row) {
                    for (int32_t k = ix; k <= X; ++k)
                        if (p.h(k, row) != a) return false;
                    return true;
                };
                while (Y < ny - 1 && row_is_flat(Y + 1)) ++Y;
            } else if (a == b && c == d) {
                while (X < nx - 1 && !is_covered(X, iy) && p.h(X + 1, iy) == a && p.h(X + 1, iy + 1) == c) ++X;
            } else if (a == c && b == d) {
                while (Y < ny - 1 && p.h(ix, Y + 1) == a && p.h(X, Y + 1) == b) ++Y;
            }
            for (int32_t row = iy; row < Y; ++row)
                for (int32_t col = ix; col < X; ++col) covered[size_t(row) * size_t(nx) + size_t(col)] = 1;
            emit(ix, iy, X, Y);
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

void write_facet(int kind, FileReplace& file, const std::array<float, 3>& a, const std::array<float, 3>& b,
                 const std::array<float, 3>& c, uint32_t& count)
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
        std::string text = num_format("  facet normal %f %f %f\n    outer loop\n", n[0], n[1], n[2]);
        for (const auto* v : {&a, &b, &c})
            text += num_format("      vertex %f %f %f\n", double((*v)[0]), double((*v)[1]), double((*v)[2]));
        text += "    endloop\n  endfacet\n";
        file_replace_puts(file, text);
        return;
    }
    uint8_t record[50] = {};
    float values[12] = {float(n[0]), float(n[1]), float(n[2]), a[0], a[1], a[2], b[0], b[1], b[2], c[0], c[1], c[2]};
    for (int k = 0; k < 12; ++k) {
        if (kind == kSaveStlMotorola) be_put_f32(record + 4 * k, values[k]);
        else le_put_f32(record + 4 * k, values[k]);
    }
    if (file_replace_write(file, record, sizeof record)) ++count;
}

std::string colour_line(ColourRef c)
{
    return num_format("   diffuseColor %f %f %f\n", double(c & 0xFF) / 255.0, double((c & 0xFFFF) >> 8) / 255.0,
                      double((c >> 16) & 0xFF) / 255.0);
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

void write_vrml_faces(const WorkGrid& g, FileReplace& file, ColourRef colour, bool& memoryOk)
{
    const int32_t nx = g.nx, ny = g.ny;
    const int64_t N = int64_t(nx) * ny;
    GridPoints p{g, size_t(nx)};
    file_replace_puts(file, kVrmlHead);
    file_replace_puts(file, colour_line(colour));
    file_replace_puts(file, "  }\n }\n  geometry IndexedFaceSet {\n    coord Coordinate {\n      point [\n");
    for (int32_t iy = 0; iy < ny && !file.error; ++iy)
        for (int32_t ix = 0; ix < nx; ++ix)
            file_replace_puts(file, num_format("        %f %f %f,\n", double(p.x(ix)), double(p.y(iy)), double(p.h(ix, iy))));
    const double ox = float(g.originX), oy = float(g.originY), b = solid_bottom(g);
    const double mx = float(g.originX + (nx - 1) * g.pitch), my = float(g.originY + (ny - 1) * g.pitch);
    file_replace_puts(file, num_format("        %f %f %f,\n", ox, oy, b));
    file_replace_puts(file, num_format("        %f %f %f,\n", mx, oy, b));
    file_replace_puts(file, num_format("        %f %f %f,\n", ox, my, b));
    file_replace_puts(file, num_format("        %f %f %f\n", mx, my, b));
    file_replace_puts(file, "      ]\n    }\n    coordIndex [\n");

    memoryOk = walk_surface(g, [&](int32_t ix, int32_t iy, int32_t X, int32_t Y) {
        const float pp = p.h(ix, iy), q = p.h(X, iy), r = p.h(ix, Y), s = p.h(X, Y);
        const long long i0 = int64_t(iy) * nx + ix, i1 = int64_t(iy) * nx + X;
        const long long i2 = int64_t(Y) * nx + X, i3 = int64_t(Y) * nx + ix;
        if ((pp == q && r == s) || (pp == r && q == s)) {
            file_replace_puts(file, num_format("  %lld %lld %lld %lld -1,\n", i0, i1, i2, i3));
        } else {
            file_replace_puts(file, num_format("  %lld %lld %lld -1,\n", i0, i1, i3));
            file_replace_puts(file, num_format("  %lld %lld %lld -1,\n", i2, i3, i1));
        }
    });
    auto point = [&](int64_t i) { file_replace_puts(file, num_format("%lld,\n", (long long)i)); };
    auto close = [&](int64_t a, int64_t c) {
        file_replace_puts(file, num_format("%lld %lld -1,\n", (long long)a, (long long)c));
    };
    for (int32_t i = nx - 1; i >= 0; --i) point(i);
    close(N, N + 1);
    for (int32_t k = ny - 1; k >= 0; --k) point(int64_t(k) * nx + nx - 1);
    close(N + 1, N + 3);
    for (int32_t i = 0; i < nx; ++i) point(int64_t(ny - 1) * nx + i);
    close(N + 3, N + 2);
    for (int32_t k = 0; k < ny; ++k) point(int64_t(k) * nx);
    close(N + 2, N);
    file_replace_puts(file, num_format("%lld %lld %lld %lld -1\n", (long long)N, (long long)(N + 2),
                                       (long long)(N + 3), (long long)(N + 1)));
    file_replace_puts(file, "    ]\n  }\n}\n");
}

using Point = std::array<float, 3>;
using EdgePoints = std::array<std::vector<Point>, 4>;

// The facets of a quad whose edges carry corners of neighbouring quads: a fan around the
// middle of the four corners through every point of its outline, so that no corner of a
// neighbour ends in the middle of an edge here. Only merged quads get such points, and they
// are planar, so the fan covers exactly the quad. The outline runs V0, V1, V3, V2 with
// `between[k]` inside its k-th edge.
void write_split_quad(int kind, FileReplace& file, const Quad& q, const EdgePoints& between,
                      uint32_t& count)
{
    if (between[0].empty() && between[1].empty() && between[2].empty() && between[3].empty()) {
        stl_write_quad(kind, file, q, count);
        return;
    }
    const Point* corners[4] = {&q.v[0], &q.v[1], &q.v[3], &q.v[2]};
    std::vector<Point> outline;
    for (int k = 0; k < 4; ++k) {
        outline.push_back(*corners[k]);
        outline.insert(outline.end(), between[size_t(k)].begin(), between[size_t(k)].end());
    }
    Point centre;
    for (size_t k = 0; k < 3; ++k)
        centre[k] = float((double(q.v[0][k]) + q.v[1][k] + q.v[2][k] + q.v[3][k]) * 0.25);
    for (size_t i = 0; i < outline.size(); ++i)
        write_facet(kind, file, centre, outline[i], outline[(i + 1) % outline.size()], count);
}

void write_stl_solid(const WorkGrid& g, int kind, FileReplace& file, std::string_view path, bool& memoryOk)
{
    const int32_t nx = g.nx, ny = g.ny;
    const int32_t lastCol = nx - 1, lastRow = ny - 1;
    GridPoints p{g, size_t(nx)};
    uint32_t count = 0;
    if (kind == kSaveStlText) {
        file_replace_puts(file, "solid\n");
    } else {
        std::array<char, 80> title = stl_binary_title(path);
        uint8_t zero[4] = {};
        file_replace_write(file, title.data(), title.size());
        file_replace_write(file, zero, 4);
    }

    // First pass: every grid point that is a corner of a surface quad or an end of a wall run.
    // The second pass writes each quad with the marked points along its edges, so that the
    // facets meet edge to edge and the solid is closed.
    std::vector<uint8_t> corner;
    try {
        corner.assign(size_t(nx) * size_t(ny), 0);
    } catch (const std::bad_alloc&) {
        memoryOk = false;
        return;
    }
    auto at = [&](int32_t ix, int32_t iy) -> uint8_t& { return corner[size_t(iy) * size_t(nx) + size_t(ix)]; };
    memoryOk = walk_surface(g, [&](int32_t ix, int32_t iy, int32_t X, int32_t Y) {
        at(ix, iy) = at(X, iy) = at(ix, Y) = at(X, Y) = 1;
    });
    if (!memoryOk) return;
    walk_wall(nx, [&](int32_t i) { return p.h(i, 0); }, [&](int32_t s, int32_t e) { at(s, 0) = at(e, 0) = 1; });
    walk_wall(ny, [&](int32_t i) { return p.h(lastCol, i); }, [&](int32_t s, int32_t e) { at(lastCol, s) = at(lastCol, e) = 1; });
    walk_wall(nx, [&](int32_t i) { return p.h(i, lastRow); }, [&](int32_t s, int32_t e) { at(s, lastRow) = at(e, lastRow) = 1; });
    walk_wall(ny, [&](int32_t i) { return p.h(0, i); }, [&](int32_t s, int32_t e) { at(0, s) = at(0, e) = 1; });

    const float z0 = solid_bottom(g);
    // The marked points strictly between two points of a row or a column, in walking order;
    // `z` gives the height (the surface's, or the underside).
    auto row_points = [&](int32_t iy, int32_t from, int32_t to, auto z) {
        std::vector<Point> out;
        int32_t step = to > from ? 1 : -1;
        for (int32_t ix = from + step; ix != to; ix += step)
            if (at(ix, iy)) out.push_back({p.x(ix), p.y(iy), z(ix, iy)});
        return out;
    };
    auto col_points = [&](int32_t ix, int32_t from, int32_t to, auto z) {
        std::vector<Point> out;
        int32_t step = to > from ? 1 : -1;
        for (int32_t iy = from + step; iy != to; iy += step)
            if (at(ix, iy)) out.push_back({p.x(ix), p.y(iy), z(ix, iy)});
        return out;
    };
    auto top = [&](int32_t ix, int32_t iy) { return p.h(ix, iy); };
    auto under = [&](int32_t, int32_t) { return z0; };

    walk_surface(g, [&](int32_t ix, int32_t iy, int32_t X, int32_t Y) {
        Quad q;
        q.v[0] = {p.x(ix), p.y(iy), p.h(ix, iy)};
        q.v[1] = {p.x(X), p.y(iy), p.h(X, iy)};
        q.v[2] = {p.x(ix), p.y(Y), p.h(ix, Y)};
        q.v[3] = {p.x(X), p.y(Y), p.h(X, Y)};
        write_split_quad(kind, file, q,
                         {row_points(iy, ix, X, top), col_points(X, iy, Y, top), row_points(Y, X, ix, top),
                          col_points(ix, Y, iy, top)},
                         count);
    });

    // Front (y = originY, facing -Y) and back (y = maxY, facing +Y) follow a row; right
    // (x = maxX, +X) and left (x = originX, -X) a column. The back and left walls list their
    // corners the other way round so that they face out too.
    walk_wall(nx, [&](int32_t i) { return p.h(i, 0); }, [&](int32_t s, int32_t e) {
        const float y = p.y(0);
        Quad q;
        q.v = {{{p.x(s), y, p.h(s, 0)}, {p.x(s), y, z0}, {p.x(e), y, p.h(e, 0)}, {p.x(e), y, z0}}};
        write_split_quad(kind, file, q, EdgePoints{{{}, row_points(0, s, e, under), {}, row_points(0, e, s, top)}}, count);
    });
    walk_wall(ny, [&](int32_t i) { return p.h(lastCol, i); }, [&](int32_t s, int32_t e) {
        const float x = p.x(lastCol);
        Quad q;
        q.v = {{{x, p.y(s), p.h(lastCol, s)}, {x, p.y(s), z0}, {x, p.y(e), p.h(lastCol, e)}, {x, p.y(e), z0}}};
        write_split_quad(kind, file, q, EdgePoints{{{}, col_points(lastCol, s, e, under), {}, col_points(lastCol, e, s, top)}},
                         count);
    });
    walk_wall(nx, [&](int32_t i) { return p.h(i, lastRow); }, [&](int32_t s, int32_t e) {
        const float y = p.y(lastRow);
        Quad q;
        q.v = {{{p.x(e), y, p.h(e, lastRow)}, {p.x(e), y, z0}, {p.x(s), y, p.h(s, lastRow)}, {p.x(s), y, z0}}};
        write_split_quad(kind, file, q, EdgePoints{{{}, row_points(lastRow, e, s, under), {}, row_points(lastRow, s, e, top)}},
                         count);
    });
    walk_wall(ny, [&](int32_t i) { return p.h(0, i); }, [&](int32_t s, int32_t e) {
        const float x = p.x(0);
        Quad q;
        q.v = {{{x, p.y(e), p.h(0, e)}, {x, p.y(e), z0}, {x, p.y(s), p.h(0, s)}, {x, p.y(s), z0}}};
        write_split_quad(kind, file, q, EdgePoints{{{}, col_points(0, e, s, under), {}, col_points(0, s, e, top)}}, count);
    });
    const float ox = p.x(0), oy = p.y(0), mx = p.x(lastCol), my = p.y(lastRow);
    Quad bottom;
    bottom.v = {{{ox, oy, z0}, {ox, my, z0}, {mx, oy, z0}, {mx, my, z0}}};
    write_split_quad(kind, file, bottom,
                     {col_points(0, 0, lastRow, under), row_points(lastRow, 0, lastCol, under),
                      col_points(lastCol, lastRow, 0, under), row_points(0, lastCol, 0, under)},
                     count);

    if (kind == kSaveStlText) {
        file_replace_puts(file, "endsolid\n");
    } else {
        uint8_t word[4];
        if (kind == kSaveStlMotorola) be_put_u32(word, count);
        else le_put_u32(word, count);
        if (file_replace_seek(file, 80)) file_replace_write(file, word, 4);
    }
}

} // namespace

std::array<char, 80> stl_binary_title(std::string_view path)
{
    std::array<char, 80> title;
    title.fill(' ');
    size_t slash = path.find_last_of("/\\");
    std::string_view name = slash == std::string_view::npos ? path : path.substr(slash + 1);
    for (size_t k = 0; k < name.size() && k < title.size(); ++k) title[k] = name[k];
    return title;
}

void stl_write_quad(int kind, FileReplace& file, const Quad& quad, uint32_t& count)
{
    write_facet(kind, file, quad.v[0], quad.v[1], quad.v[2], count);
    write_facet(kind, file, quad.v[3], quad.v[2], quad.v[1], count);
}

int stl_write_work(const WorkGrid& grid, int kind, std::string_view path, ColourRef workColour)
{
    if (kind < kSaveStlText || kind > kSaveVrmlFacets || !grid.heights || grid.nx < 1 || grid.ny < 1 ||
        grid.heightsA.count() < size_t(grid.nx) * size_t(grid.ny))
        return kFileFailed;
    FileReplace file;
    int rc = file_replace_open(file, path);
    if (rc != kFileOk) return rc;
    bool memoryOk = true;
    if (kind == kSaveVrmlFacets) write_vrml_faces(grid, file, workColour, memoryOk);
    else write_stl_solid(grid, kind, file, path, memoryOk);
    if (!memoryOk) {
        file_replace_abandon(file);
        return kFileNoResources;
    }
    return file_replace_commit(file);
}

int vrml_write_elevation_grid(const WorkGrid& grid, std::string_view path, ColourRef workColour)
{
    if (!grid.heights || grid.nx < 1 || grid.ny < 1 || grid.heightsA.count() < size_t(grid.nx) * size_t(grid.ny))
        return kFileFailed;
    FileReplace file;
    int rc = file_replace_open(file, path);
    if (rc != kFileOk) return rc;
    GridPoints p{grid, size_t(grid.nx)};
    file_replace_puts(file, kVrmlHead);
    file_replace_puts(file, colour_line(workColour));
    file_replace_puts(file, "  }\n }\n geometry ElevationGrid {\n");
    file_replace_puts(file, num_format("  xDimension %d\n  zDimension %d\n", grid.nx, grid.ny));
    file_replace_puts(file, num_format("  xSpacing %f\n  zSpacing %f\n", grid.pitch, grid.pitch));
    file_replace_puts(file, "  height[\n");
    for (int32_t iy = grid.ny - 1; iy >= 0 && !file.error; --iy) {
        for (int32_t ix = 0; ix < grid.nx; ++ix) {
            bool lastValue = iy == 0 && ix == grid.nx - 1;
            file_replace_puts(file, num_format(lastValue ? "  %f\n" : "  %f,\n", double(p.h(ix, iy))));
        }
    }
    file_replace_puts(file, "  ]\n }\n}\n");
    return file_replace_commit(file);
}
