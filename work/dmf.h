// Work file .DMF: the work grid's placement, size, pitch, heights (float32, or integers of a
// small unit) and, by SAVE_LEVEL, its paint and line-number layers, as a little-endian packed
// byte image. The writer makes the image from the grid block by block, so that a save holds no
// more than a block beside the grid; the readers take an image in memory, check every size in
// it against its length before anything is allocated, and fill a grid. A grid has at least
// 2 x 2 points: the writer writes no other, and the readers refuse any other.
//
//   offset size
//    0     16  header word "VELMOR" and ten blanks (not checked when read)
//   16     96  transform t0..t11, double: identity rotation, then the origin t9, t10, t11
//  112      4  nx, int32
//  116      4  ny, int32
//  120      4  2, int32 (ignored)
//  124      8  pitch, double (compared by the same-grid check)
//  132      8  pitch, double (the one the loaders take)
//  140      8  unit, double: 0 for float32 heights, else the unit of int32 heights
//  148      4  layer mode, int32: above 0 a paint layer follows, above 1 a line layer
//  152      4  storage, int32: 1 one value for every point, else every point
//  156         heights (one, or nx*ny in rows), paint bytes, line numbers (int32)
//   end    12  trailer: int32 0, int32 1, the underside height (int32 in units, or float32)
#pragma once
#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
#include <string_view>
#include <vector>

#include "core/display.h"
#include "core/settings.h"
#include "work/work_grid.h"

// Values of the work-file module kept between files.
struct DmfState {
    float dmf_unit = 0.001f;   // unit of the integer heights the next save writes
    int32_t dmf_file_int = 0;  // the file read last holds integer heights
    int32_t cab_state = -1;    // compression service: -1 not yet tested, 0 missing, 1 present
};

constexpr size_t kDmfHeaderBytes = 156;
constexpr size_t kDmfTrailerBytes = 12;
constexpr std::string_view kDmfHeaderWord = "VELMOR          ";

// Results of the writers and readers.
constexpr int kDmfOk = 1;
constexpr int kDmfWriteError = 0;     // "Write Error", caption "Disk Over?"
constexpr int kDmfNoResources = -9;   // the system ran out of memory or buffers
constexpr int kDmfBroken = -2;        // the image is not a work file its sizes fit
constexpr int kDmfStopped = -4;       // the caller asked to stop: the old file stays whole

// Fewest grid points along X and Y of a work: a grid of one row or column has no cell.
constexpr int32_t kDmfMinPoints = 2;

// Bytes of the image written in one piece.
constexpr size_t kDmfWriteBlock = size_t(1) << 20;

// The fixed part of a .DMF file, as read.
struct DmfHeader {
    std::array<char, 16> word{};
    std::array<double, 12> transform{};
    int32_t nx = 0, ny = 0, sizeWord = 0;
    double pitchFirst = 0, pitch = 0;
    double unit = 0;
    int32_t layerMode = 0, storage = 0;
};

// An image whose header has been read and whose sizes fit its length. It refers to the bytes
// it was read from, which must outlive it.
struct DmfImage {
    std::span<const uint8_t> bytes;
    DmfHeader header;
    std::array<double, 3> origin{};  // from the transform; the third is the provisional bottom
    uint64_t cells = 0;              // nx * ny
    float unit = 0;                  // float32 unit of integer heights; 0 for float heights
    uint64_t size = 0;               // bytes the header promises (the image may be longer)
};

// The layer mode that SAVE_LEVEL 1, 2, 3 writes: 0, 1, and 5 with a line layer (else 1).
int32_t dmf_layer_mode(const WorkGrid& grid, int saveLevel);

// A height in integer units, rounded half away from zero: trunc(z * (1 / unit) +- 0.5),
// limited to the int32 range; a value that is not a number gives 0.
int32_t dmf_to_units(float z, float unit);

// Whether the current grid can be written at SAVE_LEVEL `saveLevel`: kDmfOk, or kDmfWriteError
// when it has fewer than 2 x 2 points or a layer written does not hold its points.
int dmf_check_encode(const WorkGrid& grid, int saveLevel);

// The length of the image of the current grid at SAVE_LEVEL `saveLevel`.
uint64_t dmf_image_size(const WorkGrid& grid, int saveLevel);

// The bytes [offset, offset + out.size()) of the image of the current grid (SAVE_LEVEL
// `saveLevel`, integer heights in state.dmf_unit when `intValues` is nonzero), for a grid that
// passes dmf_check_encode and a range within dmf_image_size. Reads the grid only, so that
// several threads may make parts of one image at once.
void dmf_encode_range(const WorkGrid& grid, const DmfState& state, int saveLevel, int intValues, uint64_t offset,
                      std::span<uint8_t> out);

// The whole image of the current grid. Returns kDmfOk, kDmfWriteError (dmf_check_encode), or
// kDmfNoResources when the memory for the image cannot be had (`out` empty).
int dmf_encode(const WorkGrid& grid, const DmfState& state, int saveLevel, int intValues, std::vector<uint8_t>& out);

// Writes the image of the current grid to `path` in blocks of kDmfWriteBlock, replacing the
// file only when everything was written; `stop`, when given, is asked before every block and
// abandons the save when it answers true. Returns kDmfOk, kDmfWriteError, kDmfNoResources or
// kDmfStopped; the old file stays whole on every failure.
int dmf_write(const WorkGrid& grid, const DmfState& state, int saveLevel, int intValues, std::string_view path,
              const std::function<bool()>& stop = {});

// Reads the header of `bytes` and checks that the image is as long as its sizes say: nx and
// ny at least 2, a pitch above 0, a unit whose float32 is finite and not 0. Origin values that
// are not finite read as 0. Returns kDmfOk, or kDmfBroken.
int dmf_read_header(std::span<const uint8_t> bytes, DmfImage& out);

// The same checks of the fixed part alone, for the start of an image still being read: `out.size`
// is what the whole image must hold, which `bytes` need not reach yet (`out.bytes` refers to
// what there is).
int dmf_parse_header(std::span<const uint8_t> bytes, DmfImage& out);

// Reads the body of a checked image into the grid, whose nx, ny, origin and layers have been
// set up by the caller (work_alloc_grids done): pitch, coordinate table, cell area, shape,
// heights, paint, lines, top and bottom, the stock box; sets state.dmf_unit and dmf_file_int
// from the file. The caller reselects the current tool for the new pitch.
void dmf_read_body(const DmfImage& image, WorkGrid& grid, DmfState& state);

// Reads only the pitch and the heights of a checked image of an nx by ny grid into `out`
// (nx * ny floats), and the unit into `state`. Returns 1, or 0 when the sizes differ.
int dmf_read_heights(const DmfImage& image, DmfState& state, int32_t nx, int32_t ny, double& pitch,
                     std::span<float> out);

// The index-th stored height of a checked image (a uniform block stores one), converted as the
// readers convert it.
float dmf_stored_height(const DmfImage& image, uint64_t index);
// The underside height in the trailer of a checked image.
float dmf_trailer_bottom(const DmfImage& image);

// Loads a checked image as the work, in the order of the work-loading command, up to the block
// initialisation: sizes checked first (work_check_size), then placement, layers, body, block
// initialisation and paintState 0. Returns kDmfOk; kDmfNoResources when the grid is too big,
// the held work unchanged; 0 when the layers could not be allocated, no work held then.
int dmf_adopt(const DmfImage& image, WorkGrid& grid, WorkState& work, DmfState& state, DisplayHost& display,
              DefineSettings& define);

// Loads a checked image as the work, in the order of the work-loading command: sizes checked
// first (work_check_size), then placement, layers, body, block initialisation, paintState 0,
// undo saved, and the bottom clamp when bottomFilter is nonzero. Returns kDmfOk;
// kDmfNoResources when the grid is too big (work.refused says by how much), the held work
// unchanged; 0 when the layers could not be allocated, no work held then.
int dmf_load(const DmfImage& image, WorkGrid& grid, WorkState& work, DmfState& state, DisplayHost& display,
             DefineSettings& define, int bottomFilter, const UndoNcLink& nc);
