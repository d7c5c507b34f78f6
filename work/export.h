// The work as a closed solid for other programs: STL (text, binary in Intel or Motorola byte
// order) and VRML 2.0 (a face set of the same solid, or an elevation grid of the heights).
// The solid is the top surface, four side walls down to the underside and the bottom face.
// Flat runs of cells and ramps with straight edges are merged into one quad each, and the
// walls merge the flat runs of their top edge; each quad is two facets in STL.
#pragma once
#include <array>
#include <cstdint>
#include <string_view>

#include "core/colours.h"
#include "platform/file_io.h"
#include "work/work_grid.h"

// Four corners of a quad; its facets are (V0, V1, V2) and (V3, V2, V1), both facing out.
struct Quad {
    std::array<std::array<float, 3>, 4> v{};
};

// The 80-byte header of a binary STL file: the file's name without its folder (either
// separator), cut at 80 bytes and filled up with blanks; no terminating zero.
std::array<char, 80> stl_binary_title(std::string_view path);

// Writes the two facets of a quad in save kind 2, 3 or 4; a facet whose normal has length 0
// is left out. Adds 1 to `count` per binary facet written.
void stl_write_quad(int kind, FileReplace& file, const Quad& quad, uint32_t& count);

// Writes the whole solid of the current grid to `path` as save kind 2 to 5, replacing the
// file only when all of it was written. Returns 1, 0 when a write failed (or the kind is not
// one of these), -9 when the memory or buffers ran out.
int stl_write_work(const WorkGrid& grid, int kind, std::string_view path, ColourRef workColour);

// Writes the heights of the current grid as a VRML elevation grid to `path`. Returns as
// stl_write_work.
int vrml_write_elevation_grid(const WorkGrid& grid, std::string_view path, ColourRef workColour);
