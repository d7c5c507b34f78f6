// The work as a closed solid for other programs: STL (text, binary in Intel or Motorola byte
// order) and VRML 2.0 (a face set of the same solid, or an elevation grid of the heights).
// The solid is the top surface, four side walls down to the underside and the bottom face.
// Flat runs of cells and ramps with straight edges are merged into one quad each, and the
// walls merge the flat runs of their top edge; each quad is two facets in STL. The files are
// written through a large buffer with the numbers formatted locale-free in it, and a save holds
// beside the grid no more than export_memory_bytes.
#pragma once
#include <array>
#include <cstdint>
#include <functional>
#include <string_view>

#include "core/colours.h"
#include "platform/file_io.h"
#include "work/work_grid.h"

// Four corners of a quad; its facets are (V0, V1, V2) and (V3, V2, V1), both facing out.
struct Quad {
    std::array<std::array<float, 3>, 4> v{};
};

// Writes `v` as the C runtime's "%f" writes it in the C locale: six decimals, rounded from the
// exact binary value half to even, a sign on negative values (-0.0 too). `p` has room for 400
// bytes; returns the end. The text writers format every number with it.
char* stl_format_fixed(char* p, double v);

// The 80-byte header of a binary STL file: the file's name without its folder (either
// separator), cut at 80 bytes and filled up with blanks; no terminating zero.
std::array<char, 80> stl_binary_title(std::string_view path);

// Results of the writers besides the file codes (kFileOk, kFileFailed, kFileNoResources).
constexpr int kExportStopped = -4;        // the caller asked to stop: the old file stays whole
constexpr int kExportTooFewPoints = -6;   // fewer than 2 x 2 points: there is no cell to write
constexpr int kExportPitchTooFine = -7;   // neighbouring points would get the same coordinates

constexpr int32_t kExportMinPoints = 2;

// Whether the current grid can be written as save kind 2 to 6: kFileOk; kExportTooFewPoints;
// kExportPitchTooFine when neighbouring grid points would get the same coordinates in the file
// (single precision, and for the text kinds six decimals; the elevation grid's spacing of six
// decimals), which would leave nothing but empty facets.
int export_grid_check(const WorkGrid& grid, int kind);

// Bytes the writers hold beside an nx by ny grid at most: the buffer, one bit per point for the
// corners of the quads, one word per column for the covered cells.
uint64_t export_memory_bytes(uint64_t nx, uint64_t ny);

// Writes the whole solid of the current grid to `path` as save kind 2 to 5, replacing the
// file only when all of it was written; `stop`, when given, is asked whenever a block of the
// file goes out and abandons the save when it answers true. Returns 1; 0 when a write failed
// (or the kind is not one of these); -9 when the memory or buffers ran out; kExportStopped,
// or a fault of export_grid_check with nothing written.
int stl_write_work(const WorkGrid& grid, int kind, std::string_view path, ColourRef workColour,
                   const std::function<bool()>& stop = {});

// Writes the heights of the current grid as a VRML elevation grid to `path`. Returns as
// stl_write_work.
int vrml_write_elevation_grid(const WorkGrid& grid, std::string_view path, ColourRef workColour,
                              const std::function<bool()>& stop = {});
