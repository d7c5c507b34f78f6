// Work files on disk: loading a .DMF or compressed .DMFZ as the work, saving the work in every
// save kind, the same-grid check, and the messages of these commands.
//
// A compressed work file is the whole .DMF image in the LZMS block container of
// platform/compress.h; it is recognised by its first byte (0x0A), which no .DMF file has.
// Compression and decompression run in memory: no temporary file is made. A save makes the
// image block by block and packs the blocks on several threads, so that it holds no more than
// a few blocks per thread beside the grid (work_save_bytes).
#pragma once
#include <cstdint>
#include <functional>
#include <span>
#include <string_view>
#include <vector>

#include "core/colours.h"
#include "core/host.h"
#include "work/dmf.h"

// The save kinds of the save dialog and the batch save step.
constexpr int kSaveDmf = 1;          // .DMF, compressed when the name ends in .DMFZ
constexpr int kSaveStlText = 2;      // "STL Format/Text(*.STL)"
constexpr int kSaveStlIntel = 3;     // "STL Format/Binary/Intel(*.STL)"
constexpr int kSaveStlMotorola = 4;  // "STL Format/Binary/Motorola(*.STL)"
constexpr int kSaveVrmlFacets = 5;   // "VRML2.0/Facet(*.WRL)"
constexpr int kSaveVrmlPoints = 6;   // "VRML2.0/Points(*.WRL)"

// Results of loading and saving work files.
constexpr int kWorkFileOk = 1;
constexpr int kWorkFileWriteError = 0;   // save: "Write Error" / "Disk Over?"; load: the file does not read
constexpr int kWorkFileNoService = -1;   // no LZMS codec
constexpr int kWorkFileBroken = -2;      // load: not a work file; save: the compression failed
constexpr int kWorkFileNoResources = -9; // save: out of memory or buffers; load: the grid is too big
constexpr int kWorkFileDestroyed = -3;   // load: not an STL file, or one without a usable facet
constexpr int kWorkFileNoTurn = -4;      // load: a work file cannot be turned about Z
constexpr int kWorkFileBadPitch = -5;    // load: the pitch is not a number above 0
constexpr int kWorkFileTooFewPoints = -6; // save: fewer than 2 x 2 points, no solid to write
constexpr int kWorkFilePitchTooFine = -7; // save: neighbouring points would coincide in the file
constexpr int kWorkFileStopped = -10;    // save: abandoned on the caller's request, the old file whole

// The largest .DMF image a work within the cell cap can have.
constexpr uint64_t kDmfMaxImageBytes = kDmfHeaderBytes + 9 * kWorkMaxCells + kDmfTrailerBytes;

// Whether the LZMS codec can be used: tested on the first call, then state.cab_state.
int dmf_cab_available(DmfState& state);

// Whether the file's first byte marks it compressed (0 when it is empty or does not open).
int dmf_is_compressed(std::string_view path);
inline bool dmf_image_is_compressed(std::span<const uint8_t> bytes) { return !bytes.empty() && bytes[0] == 0x0A; }

// Whether a work saved under this name is compressed: it ends in ".DMFZ" in any letter case.
bool dmf_name_is_compressed(std::string_view path);

// Compresses a .DMF image. Returns kWorkFileOk, kWorkFileBroken when the codec fails,
// kWorkFileNoResources or kWorkFileNoService.
int dmf_compress_image(std::span<const uint8_t> image, std::vector<uint8_t>& out);

// Decompresses a compressed work file into its .DMF image, no longer than `maxBytes`.
// Returns kWorkFileOk, kWorkFileBroken for a container that is not valid,
// kWorkFileNoResources or kWorkFileNoService.
int dmf_decompress_image(std::span<const uint8_t> file, uint64_t maxBytes, std::vector<uint8_t>& out);

// Reads a work file into its .DMF image, decompressing a compressed one, and checks its
// header (dmf_read_header) into `image`, which refers to `bytes`. `namedCompressed` refuses a
// plain file, as a name ending in .DMFZ asks. The image is held beside the work `held`: the
// file, and the size a compressed one claims, must fit the memory there is now (at most
// held.config.memoryLimit) before they are read or decompressed. A decompressed image must be
// exactly as long as its header says (the codec cannot tell a wrong uncompressed size from a
// right one), which the first block shows, before the rest is decompressed, together with
// whether the work it holds could be had beside it. Returns kWorkFileOk, kWorkFileWriteError when
// the file does not read, kWorkFileBroken, kWorkFileNoService, kWorkFileNoResources (longer than
// a work can be, or than the memory there is; then `refused`, when given, says by how much).
int dmf_read_file(std::string_view path, DmfState& state, const WorkGrid& held, bool namedCompressed,
                  std::vector<uint8_t>& bytes, DmfImage& image, WorkSize* refused = nullptr);

// The work-loading command for a name ending in .DMF or .DMFZ: reads the file, checks it
// whole, and loads it (dmf_load) with BOTTOM FILTER from `dmf`. Returns kWorkFileOk, or a
// failure with the held work unchanged, except for 0 from dmf_load (layers not allocated,
// reported as kWorkFileNoResources with no work held).
int work_load_dmf(std::string_view path, WorkGrid& grid, WorkState& work, DmfState& state, DisplayHost& display,
                  DefineSettings& define, const DmfSettings& dmf, const UndoNcLink& nc);

// The message of a failed load: "Broken Data?" / "Warning", "Memory over! Try again!" /
// "Work Size" (with the sizes of `refused` when given), "Please run on Windows 8 or later." /
// "Compressed DMF?", "Data Destroyed!" / "Data error", the refused Z turn of a work file, the
// pitch that is not valid, or for a file that does not read "The file cannot be read." /
// "Warning".
void work_report_load_result(MessageHost& host, int rc, const WorkSize* refused = nullptr);

// How a save runs besides what it writes.
struct SaveControl {
    // Asked between blocks of the file: true abandons the save, the old file whole. May be empty.
    std::function<bool()> stop;
    // Threads that pack a .DMFZ; 0 as many as the processors and the memory there is allow.
    int threads = 0;
};

// Bytes a save of an nx by ny grid needs beside the grid's layers, the most of any kind: one
// thread's compressor and blocks of a .DMFZ, or the STL writers' buffer and marks.
uint64_t work_save_bytes(uint64_t nx, uint64_t ny);

// The save command for one save kind (1 to 6), with SAVE_LEVEL and VALUE TYPE from `dmf` and
// the diffuse colour of the VRML kinds from `workColour`. Every kind writes a new file beside
// the target and renames it over the target only when all of it was written. Returns
// kWorkFileOk, kWorkFileWriteError, kWorkFileNoResources, kWorkFileNoService (a .DMFZ name
// without the codec), kWorkFileBroken (the compression failed); the old file stays whole on
// every failure. kWorkFileTooFewPoints and kWorkFilePitchTooFine refuse a grid that the kind
// cannot write; kWorkFileStopped tells a save that `control.stop` abandoned.
int work_save_file(const WorkGrid& grid, DmfState& state, const DmfSettings& dmf, int kind,
                   std::string_view path, ColourRef workColour, const SaveControl& control = {});

// The message of a failed save: "Write Error" / "Disk Over?" (also for a failed compression),
// "Please close some applications and try again!" / "Resource Over!", "Please run on Windows 8
// or later." / "Compress DMF?", the reason a grid cannot be written in the kind (with its size
// from `grid`). Nothing for kWorkFileOk and kWorkFileStopped (the caller tells why it stopped).
void work_report_save_result(MessageHost& host, int rc, const WorkGrid* grid = nullptr);

// Compares the header of the work file at `path` with the current grid: 0 same grid, 1 the
// file does not read (or is not a work file), 2 an origin more than 0.001 away in X or Y,
// 3 another nx or ny, 4 another pitch (the first copy compared exactly).
int dmf_same_grid_check(const WorkGrid& grid, DmfState& state, std::string_view path);
// The same for an image read already: 0, 2, 3 or 4.
int dmf_same_grid(const WorkGrid& grid, const DmfImage& image);
