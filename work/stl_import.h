// STL import: a work, a basic model or a merge model read from an STL file (ASCII, binary in
// Intel or Motorola byte order) or a .DME file (the binary layout). The first pass finds the
// extents of every vertex and sizes the grid; the second reads the file again and rasterises
// each facet into the grid points it covers, each point keeping the highest facet above it.
// The same reading rules draw the facets as outlines over the view (STL CHECK).
//
// Binary layout (kinds 3, 4 and 101): an 80-byte header, a uint32 facet count, then 50 bytes
// per facet: the normal and three vertices as float32 x, y, z, and a 16-bit attribute.
//
// What the readers refuse or skip, so that a broken file never sizes the grid from garbage:
// an ASCII line longer than 255 characters and a binary record cut short end the file as
// broken ("Data Destroyed!"); vertex lines after the third of a loop and loops of fewer than
// three vertices are ignored; facets with a vertex that is not a finite number are skipped; a
// normal that is not finite reads as (0, 0, 0), which is computed from the vertices.
#pragma once
#include <array>
#include <cstdint>
#include <span>
#include <string_view>

#include "work/work_load.h"

// Reverses the byte order of each of `count` words in place.
void stl_swap_words(uint32_t* words, int count);

// The kind of the file at `path`: 3 or 4 when the size is 84 + 50n and the count (Intel, then
// Motorola order) is n, 2 when "facet" (any case) begins within the first 250 bytes, 3 for a
// count below n (a binary file with trailing bytes), else 0; 0 when it does not open.
int stl_detect_type(std::string_view path);
// The same decision on the first bytes of a file (at most 256; missing bytes read as zero) and
// its size. A file shorter than 84 bytes holds no binary facet: only the "facet" test applies.
int stl_detect_type_of(std::span<const uint8_t> head, uint64_t size);

using StlVertex = std::array<double, 3>;

// A facet as the passes use it: the normal and three vertices.
struct StlFacet {
    StlVertex normal{};
    std::array<StlVertex, 3> v{};
};

// Where point (x, y) lies against the facet in the XY plane: 1 within 0.01 of a vertex, 2 on
// an edge, 3 inside, 0 outside (by the angles the edges subtend at the point).
int stl_point_in_triangle(const StlFacet& facet, double x, double y);
// The same class, without the arc cosines where the signs of the edges decide.
int stl_point_in_triangle_fast(const StlFacet& facet, double x, double y);

// 1 when two of the three vertices are equal in x, y and z.
int stl_triangle_degenerate(const std::array<std::array<float, 3>, 3>& v);
int stl_triangle_degenerate_d(const std::array<StlVertex, 3>& v);

// What the first pass found: the box of every vertex (turned by the swing), and how many
// facets were read and how many of them can be rasterised (finite, not degenerate).
struct StlExtents {
    std::array<double, 3> lo{9999999.0, 9999999.0, 9999999.0};
    std::array<double, 3> hi{-9999999.0, -9999999.0, -9999999.0};
    uint64_t facets = 0, usable = 0;
};

// First pass: every facet's vertices, turned when the swing is on, widen the extents. Shows the
// progress "最大最小チェック" / "Checking Min-Max". Returns kWorkFileOk, kWorkFileWriteError
// when the file does not open or read, kWorkFileDestroyed for a broken file.
int stl_scan_min_max(WorkLoadHost& host, int kind, std::string_view path, const SwingParams& swing, StlExtents& out);

// The grid of the extents: the pitch by work_choose_pitch on `define` (which keeps the
// choice), nx = max(2, trunc(extent * (1 / pitch) + 1.001)), ny likewise, the origin at the
// minimum corner, bottom and top from Z, the X and Y extents at the last grid point. Returns 1;
// kWorkFileDestroyed when no facet can be rasterised; kWorkFileBadPitch; kWorkFileNoResources
// when the grid is too big for `grid`'s limits. The build's heights are not allocated.
int stl_size_grid(const WorkGrid& grid, DefineSettings& define, const StlExtents& extents, WorkBuild& out);

// The grid the facets are rasterised into.
struct StlFrame {
    int32_t nx = 0, ny = 0;
    double pitch = 0, originX = 0, originY = 0;
    double bottomZ = 0;  // a height far outside its facet's Z range becomes this
};

// Second pass into `grid` (frame.nx * frame.ny floats), every point first set to `base`;
// `rasterised` (when given) counts the facets that passed the skip tests. Returns kWorkFileOk,
// kWorkFileWriteError, kWorkFileDestroyed.
int stl_rasterize(WorkLoadHost& host, int kind, std::string_view path, const SwingParams& swing, const StlFrame& frame,
                  float* grid, float base, uint64_t* rasterised = nullptr);

// The work's second pass into the build's heights under the progress "Z値算出" /
// "Calculating Z-Value", with the bottom as base; baseZ becomes the bottom.
int stl_calc_z(WorkLoadHost& host, int kind, std::string_view path, const SwingParams& swing, WorkBuild& build);

// A model rasterised onto the work's grid under the progress "基準Z値算出" / "Calculating Basic
// Z-Value", or with `merge` "マージZ値算出" / "Calculating Merge Z-Value". Points no facet covers
// hold kModelNoData, so that a merge never changes them.
int stl_calc_model_z(WorkLoadHost& host, const StlFrame& frame, float* grid, int kind, std::string_view path, int merge,
                     uint64_t* rasterised = nullptr);

// The work load of an STL or .DME file of `kind` (2, 3, 4 or 101): the first pass, the grid,
// the second pass into a build beside the held work, then the build adopted as the work
// (work_adopt_build). The pitch choice reaches `define` only when the work loaded; `extents`
// (when given) receives the first pass's box. Returns kWorkFileOk, or a failure with the held
// work unchanged, except kWorkFileNoResources after the layers could not be had (no work is
// held then, as after any failed allocation).
int work_load_stl(WorkLoadHost& host, int kind, std::string_view path, const SwingParams& swing, WorkGrid& grid,
                  WorkState& state, DisplayHost& display, DefineSettings& define, StlExtents* extents = nullptr);

// STL FILTER: a point at the bottom between two raised neighbours in its row (then in its
// column) takes their mean; the scan sees the values it has already changed.
void work_filter_dips(WorkGrid& grid);

// Where the outline drawing draws: one closed facet outline of four screen points (V0, V1,
// V2, V0).
struct StlOutlineSink {
    virtual ~StlOutlineSink() = default;
    virtual void draw_facet_outline(const std::array<int16_t, 4>& x, const std::array<int16_t, 4>& y) = 0;
};

// STL CHECK: every facet of the file, turned when the swing is on, projected as
// (x - originX, y - originY, z) through the display and drawn. Returns the reader's result.
int stl_draw_wireframe(WorkLoadHost& host, int kind, std::string_view path, const SwingParams& swing, double originX,
                       double originY, DisplayHost& display, StlOutlineSink& sink);
