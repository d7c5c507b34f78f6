// Helpers of the export and import tests: STL files read back (text and both binary orders) and
// written field by field, the closed solid check, volumes, the cut sample work with its
// hand-made pockets, and a load host that records what a load reported.
#pragma once
#include <array>
#include <cmath>
#include <map>
#include <string>
#include <vector>

#include "platform/numtext.h"
#include "tests/work/work_test_util.h"
#include "work/work_load.h"

struct StlFileFacet {
    std::array<double, 3> normal{};
    std::array<std::array<float, 3>, 3> v{};
};

struct StlFile {
    bool ok = false;
    std::string title;            // binary: the 80-byte header
    uint32_t count = 0;           // binary: the facet count field
    std::vector<StlFileFacet> facets;
};

inline float stl_float(const std::string& b, size_t at, bool bigEndian)
{
    uint32_t u = 0;
    for (int k = 0; k < 4; ++k) {
        uint32_t byte = uint8_t(b[at + size_t(k)]);
        u |= bigEndian ? byte << (24 - 8 * k) : byte << (8 * k);
    }
    float f;
    __builtin_memcpy(&f, &u, 4);
    return f;
}

inline StlFile stl_read_binary(const std::string& b, bool bigEndian)
{
    StlFile out;
    if (b.size() < 84) return out;
    out.title = b.substr(0, 80);
    uint32_t count = 0;
    for (int k = 0; k < 4; ++k) {
        uint32_t byte = uint8_t(b[80 + size_t(k)]);
        count |= bigEndian ? byte << (24 - 8 * k) : byte << (8 * k);
    }
    out.count = count;
    if (b.size() != 84 + 50 * size_t(count)) return out;
    for (uint32_t f = 0; f < count; ++f) {
        size_t at = 84 + 50 * size_t(f);
        StlFileFacet facet;
        for (size_t k = 0; k < 3; ++k) facet.normal[k] = stl_float(b, at + 4 * k, bigEndian);
        for (size_t i = 0; i < 3; ++i)
            for (size_t k = 0; k < 3; ++k) facet.v[i][k] = stl_float(b, at + 12 + 12 * i + 4 * k, bigEndian);
        if (b[at + 48] != 0 || b[at + 49] != 0) return out;
        out.facets.push_back(facet);
    }
    out.ok = true;
    return out;
}

// Reads "facet normal", "vertex" lines; numbers are read without the locale.
inline StlFile stl_read_text(const std::string& text)
{
    StlFile out;
    size_t pos = 0;
    auto numbers = [&](size_t at, double* v, int n) {
        for (int k = 0; k < n; ++k) {
            size_t used = 0;
            v[k] = num_parse_double(std::string_view(text).substr(at), &used);
            if (used == 0) return false;
            at += used;
        }
        return true;
    };
    while ((pos = text.find("facet normal", pos)) != std::string::npos) {
        StlFileFacet f;
        double n[3];
        if (!numbers(pos + 12, n, 3)) return out;
        f.normal = {n[0], n[1], n[2]};
        for (size_t i = 0; i < 3; ++i) {
            pos = text.find("vertex", pos);
            if (pos == std::string::npos) return out;
            double v[3];
            if (!numbers(pos + 6, v, 3)) return out;
            f.v[i] = {float(v[0]), float(v[1]), float(v[2])};
            pos += 6;
        }
        out.facets.push_back(f);
    }
    out.ok = text.starts_with("solid\n") && text.ends_with("endsolid\n");
    return out;
}

// Whether the facets close a solid: every edge is used once in each direction, and each
// normal agrees with the order of its corners.
inline std::string stl_closed_solid_fault(const StlFile& stl)
{
    using Key = std::array<float, 6>;
    std::map<Key, int> edges;
    for (const StlFileFacet& f : stl.facets) {
        for (int i = 0; i < 3; ++i) {
            const auto& a = f.v[size_t(i)];
            const auto& b = f.v[size_t((i + 1) % 3)];
            ++edges[{a[0], a[1], a[2], b[0], b[1], b[2]}];
        }
        double e1[3], e2[3];
        for (size_t k = 0; k < 3; ++k) {
            e1[k] = double(f.v[1][k]) - f.v[0][k];
            e2[k] = double(f.v[2][k]) - f.v[0][k];
        }
        double n[3] = {e1[1] * e2[2] - e1[2] * e2[1], e1[2] * e2[0] - e1[0] * e2[2], e1[0] * e2[1] - e1[1] * e2[0]};
        double len = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
        if (!(len > 0)) return "a facet of no area";
        double dot = (n[0] * f.normal[0] + n[1] * f.normal[1] + n[2] * f.normal[2]) / len;
        if (dot < 0.9999) return "a normal against its corners";
        double nl = std::sqrt(f.normal[0] * f.normal[0] + f.normal[1] * f.normal[1] + f.normal[2] * f.normal[2]);
        if (std::fabs(nl - 1.0) > 1e-5) return "a normal not of unit length";
    }
    for (const auto& [k, n] : edges) {
        if (n != 1) return "an edge used twice in one direction";
        auto back = edges.find({k[3], k[4], k[5], k[0], k[1], k[2]});
        if (back == edges.end()) return "an edge without its twin";
    }
    return {};
}

// The volume the facets enclose (divergence theorem).
inline double stl_volume(const StlFile& stl)
{
    double v = 0;
    for (const StlFileFacet& f : stl.facets) {
        const auto &a = f.v[0], &b = f.v[1], &c = f.v[2];
        v += (double(a[0]) * (double(b[1]) * c[2] - double(b[2]) * c[1]) -
              double(a[1]) * (double(b[0]) * c[2] - double(b[2]) * c[0]) +
              double(a[2]) * (double(b[0]) * c[1] - double(b[1]) * c[0])) /
             6.0;
    }
    return v;
}

// The volume of the grid above its bottom, edge rows and columns weighing half.
inline double grid_volume(const WorkGrid& g)
{
    double v = 0;
    for (int32_t iy = 0; iy < g.ny; ++iy)
        for (int32_t ix = 0; ix < g.nx; ++ix) {
            double w = (ix == 0 || ix == g.nx - 1 ? 0.5 : 1.0) * (iy == 0 || iy == g.ny - 1 ? 0.5 : 1.0);
            v += (double(g.heights[size_t(iy) * size_t(g.nx) + size_t(ix)]) - g.bottomZ) * w * g.pitch * g.pitch;
        }
    return v;
}

// A 40 x 30 block, 10 high, placed at (-20, 5, -2), with a square pocket 4 deep, a pocket whose
// floor slopes along X, a pocket open to the front wall, a groove along Y to the back wall and
// one raised point.
inline void make_pocket_work(TestWork& w)
{
    if (w.define_block({-20, 5, -2}, {20, 35, 8}, 1.0) != 1) return;
    auto set = [&](int32_t ix, int32_t iy, float z) { w.grid.heights[size_t(iy) * size_t(w.grid.nx) + size_t(ix)] = z; };
    for (int32_t iy = 4; iy <= 12; ++iy)
        for (int32_t ix = 5; ix <= 15; ++ix) set(ix, iy, 4.0f);
    for (int32_t iy = 5; iy <= 20; ++iy)
        for (int32_t ix = 20; ix <= 30; ++ix) set(ix, iy, 6.0f - 0.25f * float(ix - 20));
    for (int32_t iy = 0; iy <= 3; ++iy)
        for (int32_t ix = 33; ix <= 37; ++ix) set(ix, iy, 5.0f);
    for (int32_t iy = 24; iy <= 30; ++iy) set(3, iy, 7.5f);
    set(10, 25, 9.0f);
    w.grid.shape = 2;
}

// A binary STL of the facets, in Intel or Motorola byte order, with the header text and the
// count as given (the facets' own count unless `count` is set).
inline std::string stl_binary(const std::vector<StlFileFacet>& facets, bool bigEndian, const std::string& header = "binary",
                              int64_t count = -1)
{
    std::string b(80, ' ');
    b.replace(0, std::min<size_t>(header.size(), 80), header.substr(0, 80));
    auto word = [&](uint32_t u) {
        for (int k = 0; k < 4; ++k) b.push_back(char(bigEndian ? u >> (24 - 8 * k) : u >> (8 * k)));
    };
    auto real = [&](float f) {
        uint32_t u;
        __builtin_memcpy(&u, &f, 4);
        word(u);
    };
    word(uint32_t(count >= 0 ? count : int64_t(facets.size())));
    for (const StlFileFacet& f : facets) {
        for (double n : f.normal) real(float(n));
        for (const auto& v : f.v)
            for (float c : v) real(c);
        b.append(2, '\0');
    }
    return b;
}

// An ASCII STL of the facets, numbers written without the locale.
inline std::string stl_text(const std::vector<StlFileFacet>& facets)
{
    std::string t = "solid test\n";
    for (const StlFileFacet& f : facets) {
        t += num_format("  facet normal %g %g %g\n    outer loop\n", f.normal[0], f.normal[1], f.normal[2]);
        for (const auto& v : f.v) t += num_format("      vertex %.9g %.9g %.9g\n", v[0], v[1], v[2]);
        t += "    endloop\n  endfacet\n";
    }
    return t + "endsolid test\n";
}

inline StlFileFacet facet(std::array<float, 3> a, std::array<float, 3> b, std::array<float, 3> c,
                      std::array<double, 3> n = {0, 0, 0})
{
    StlFileFacet f;
    f.normal = n;
    f.v = {a, b, c};
    return f;
}

// Two facets of the flat square [x0, x1] x [y0, y1] at height z, facing up.
inline std::vector<StlFileFacet> flat_square(float x0, float y0, float x1, float y1, float z)
{
    return {facet({x0, y0, z}, {x1, y0, z}, {x0, y1, z}, {0, 0, 1}), facet({x1, y1, z}, {x0, y1, z}, {x1, y0, z}, {0, 0, 1})};
}

// Records what a load reported: its progress displays and how often it let the window pump.
struct RecordingLoadHost : WorkLoadHost {
    std::vector<std::string> captions;  // English captions of the displays opened, in order
    std::vector<uint64_t> totals;
    int open = 0, closed = 0, pumps = 0;
    uint64_t units = 0;
    void progress_open(uint64_t total, std::string_view, std::string_view english) override
    {
        ++open;
        captions.emplace_back(english);
        totals.push_back(total);
    }
    void progress_add(uint64_t n) override { units += n; }
    void progress_refresh() override {}
    void progress_close() override { ++closed; }
    void pump() override { ++pumps; }
};
