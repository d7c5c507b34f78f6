// Work grid: the stock as a height grid with its paint, line-number, undo and basic-model layers,
// their memory (heap, or named shared blocks for work sharing), a new block, the bottom clamp,
// the removed-volume measure and the one-level undo.
#pragma once
#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "core/display.h"
#include "core/host.h"
#include "core/settings.h"
#include "platform/memory_status.h"
#include "work/work_layer.h"

// The paint byte of a grid point. A byte of 0 is unpainted and uncut.
struct PaintBits {
    static constexpr uint8_t mark = 0x01;          // bit 0: the paint (mark) flag
    static constexpr uint8_t penMask = 0x0E;       // bits 1-3: pen code of the tool that cut it (pen n as 2n)
    static constexpr int penShift = 1;
    static constexpr uint8_t sideMask = 0x30;      // bits 4-5: the cut side the kernel records
    static constexpr uint8_t sideUp = 0x10;
    static constexpr uint8_t sideDown = 0x20;
    static constexpr uint8_t sideVertical = 0x30;
    static constexpr uint8_t pattern = 0x40;       // bit 6: with the pen bits, the painted pattern code
    static constexpr uint8_t kernel = 0x80;        // bit 7: the kernel's, kept by every cut
};

// Height of a model-layer point that has no data.
constexpr float kModelNoData = -100000.0f;

// The one test of a point without data: at or below kModelNoData. Every comparison with the
// basic model and every offset reads it through this, never by equality.
inline bool work_no_data(float h) { return h <= kModelNoData; }

// Most grid points a work may have: every index into the layers, the second half of the
// screen array and the watched-cell mark (cellCount + 1) fit a signed 32-bit integer.
constexpr uint64_t kWorkMaxCells = uint64_t(1) << 30;

// Fixed at start-up from [DMFdata].
struct WorkLayerConfig {
    int32_t keepLineLayer = 1;         // DATA_LEVEL 1 and 3
    int32_t keepUndoLayer = 1;         // DATA_LEVEL 1 and 2
    int32_t shareMode = 0;             // SHARE MODE: heightsA, paintA and lines in named blocks
    std::string shareName = "VELMORDMF";
    // This instance cuts in lock-step with its peers: the shared blocks may be cut by them at the
    // same time. Otherwise a block that another live instance cuts is refused.
    int32_t shareTogether = 0;
    uint64_t memoryLimit = UINT64_MAX; // bytes the layers may take (the machine's memory)
    int32_t roomToSave = 0;            // 1: a size check keeps room for a save (work_save_bytes)
    // The memory this process can have now; a test hands in its own figure.
    uint64_t (*memoryAvailable)() = mem_available_now;
};

// The geometry that belongs to the other buffer pair.
struct UndoRecord {
    double maxX = 0, maxY = 0, topZ = 0;
    double originX = 0, originY = 0, bottomZ = 0;
    std::array<double, 3> toolPosition{};  // NcState.toolPosition
    std::array<double, 3> origin{};        // NcState.origin, the work-coordinate origin in use
    double pitch = 0;
    int32_t nx = 0, ny = 0;
    int32_t paintState = 0;
    int32_t shape = 0;
};

// The NC modal values saved and restored with the undo copy; they belong to the interpreter's
// state and are handed in by the caller.
struct UndoNcLink {
    std::span<double, 3> toolPosition;
    std::span<double, 3> origin;
};

// Why the last work_alloc_grids could not have a shared block: the shm_map result (kShmOk when
// no block was refused) and the block's object name.
struct WorkShareRefusal {
    int32_t rc = kShmOk;
    std::string block;
};

struct WorkGrid {
    WorkLayerConfig config;
    WorkShareRefusal shareRefusal;

    int32_t nx = 0, ny = 0;            // grid points along X and along Y
    int32_t lastCol = 0, lastRow = 0;  // nx - 1, ny - 1
    uint32_t cellCount = 0;            // nx * ny
    double pitch = 0;                  // spacing of the points, mm, X and Y alike
    double cellArea = 0;               // pitch squared
    double originX = 0, originY = 0;   // position of point (0, 0)
    double bottomZ = 0;
    double maxX = 0, maxY = 0;         // originX + lastCol * pitch, originY + lastRow * pitch
    double topZ = 0;                   // the block's top; after a load the highest point
    double baseZ = 0;                  // underside written to work files and drawn
    std::array<double, 3> blockMin{}, blockMax{};  // the defined stock box
    int32_t shape = 0;                 // 0 no work, 1 uniform block at topZ, 2 shaped
    int32_t paintState = 0;            // the mark bit over the grid: 0 none, 1 every point, 2 mixed
    int32_t allocated = 0;             // 1 while the layers are allocated
    int32_t capNx = 0, capNy = 0;      // nx, ny of the last allocation request
    int32_t basicCapCells = 0;         // cell count of the last basic-model allocation

    // Layers, row-major, index iy * nx + ix.
    WorkLayer<float> heightsA, heightsB;   // B only with the undo pair
    WorkLayer<uint8_t> paintA, paintB;     // see PaintBits; B only with the undo pair
    float* heights = nullptr;              // the current height buffer: heightsA or heightsB
    uint8_t* paint = nullptr;              // the current paint buffer, of the same pair
    WorkLayer<int32_t> lines;              // NC line that last cut each point (0 none); line layer only
    WorkLayer<float> basic;                // basic-model heights, kModelNoData where none
    WorkLayer<double> coordTable;          // entry k = k * pitch, max(nx, ny) entries
    WorkLayer<int16_t> screenXY;           // screen X of every point, then screen Y
    WorkLayer<double> colScratch, rowScratch;  // display scratch rows, nx + 2 and ny + 2
    WorkLayer<int32_t> rowBuffer;          // one row of work-file values
    WorkLayer<uint8_t> polyBuffer;         // polygon points of the surface drawing

    UndoRecord undo;
    int32_t undoValid = 0;  // the other pair holds a saved copy that fits the layers
};

// One band of grid rows of an offset worker: rows first .. end - 1.
struct RowSlice {
    int32_t first = 0;
    int32_t end = 0;
    int32_t ownThread = 0;  // 1: a worker thread of its own runs it; 0: the calling thread
};

// The paint pattern of a pen, set before every painting and growth by pen.
struct PaintPattern {
    uint8_t patternByte = 0;  // the pen's code in bits 1-3 (pen n as 2n)
    int32_t patternCode = 0;  // the pen, as bits 1-3 and 6 of a painted byte shifted right by 1 read
};

// A grid size with what its layers take, and the memory there was for it.
struct WorkSize {
    int32_t nx = 0, ny = 0;
    uint64_t cells = 0;      // nx * ny
    uint64_t bytes = 0;      // what work_alloc_grids would hold for it (UINT64_MAX: beyond counting)
    uint64_t available = 0;  // what the check allowed: the memory there is now plus what the held
                             // work would free, at most WorkLayerConfig.memoryLimit
};

// Process-wide values of the work model.
struct WorkState {
    double removed_volume = 0;  // last work_removed_volume result, mm3 (negative: removed)
    uint32_t watch_cell = 0;    // the point whose cut pauses a run; cellCount + 1 for none
    // The offset's options, set by its dialog or a batch code.
    int32_t offset_direction = 1;  // 1 along the normal, 2 in Z, 3 horizontal
    int32_t offset_paint_only = 0; // only the painted points move
    int32_t offset_soft = 0;       // painted points also move their unpainted neighbours
    std::vector<RowSlice> row_slices;  // one per offset band, sized at start-up by MULTI THREAD
    PaintPattern paint_pattern;
    WorkSize refused;           // what the last work refused for its size asked for
};

// Takes DATA_LEVEL, SHARE MODE and SHARE NAME, the machine's memory as the limit, and keeps
// room for a save in every size check.
void work_configure(WorkGrid& grid, const DmfSettings& dmf);

// Bytes of physical memory of this machine (UINT64_MAX when unknown).
uint64_t work_physical_memory();

// The bytes that work_alloc_grids holds for an nx by ny grid under `config`, computed in 64
// bits: 9n + 8M + 12nx + 8ny + 8max(M, 300) + 56, plus 5n with the undo pair and 4n with the
// line layer (n = nx * ny, M = max(nx, ny)).
uint64_t work_layer_bytes(const WorkLayerConfig& config, uint64_t nx, uint64_t ny);

// Bytes the layers of the held work occupy now (every allocated layer, the basic model too):
// what replacing the work would give back.
uint64_t work_held_bytes(const WorkGrid& grid);

// The memory a new work of the grid may take: config.memoryAvailable() now plus what the held
// work would free, less `reserved` bytes that stay held beside it, at most config.memoryLimit.
uint64_t work_memory_for_new_work(const WorkGrid& grid, uint64_t reserved = 0);

// Whether an nx by ny grid may be allocated, checked before anything is freed or allocated: 1,
// or -9 when either count is below 1, the cells pass kWorkMaxCells or the bytes pass
// work_memory_for_new_work(grid, reserved). With config.roomToSave the bytes include what a
// save of the grid needs beside it, so that a work that could not be saved is refused before
// it is cut. Fills `out`, on a refusal too (the bytes asked and
// the memory there was, for the message).
int work_check_size(const WorkGrid& grid, int64_t nx, int64_t ny, WorkSize& out, uint64_t reserved = 0);

// The grid of a stock box: nx = max(2, trunc((max - min) / pitch + 1.5)), ny likewise from Y.
// Returns 1, -9 when the grid is too big (work_check_size), -1 when the pitch or a corner is
// not a finite number or the pitch is not above 0. Nothing of the grid is changed.
int work_size_block(const WorkGrid& grid, const std::array<double, 3>& boxMin, const std::array<double, 3>& boxMax,
                    double pitch, WorkSize& out);

// Allocates or reuses every layer for the current nx, ny; with fillCoordTable != 0 fills the
// coordinate table. Returns 1, or 0 after releasing every layer as work_free_grids does. In
// shared mode the height block carries this instance's claim to cut the work (alone, or with
// its lock-step peers); a block refused sets shareRefusal, and no byte of it is written.
int work_alloc_grids(WorkGrid& grid, int fillCoordTable);

// Releases the layers that the current nx, ny no longer fit.
void work_free_grids_if_too_small(WorkGrid& grid);

// True when the allocated layers hold a grid of nx by ny points (both at least 1): what a
// module that changes the grid's size in place must stay within.
bool work_layers_fit(const WorkGrid& grid, int32_t nx, int32_t ny);

// Releases every layer (unmapping the shared ones); shape and allocated become 0.
void work_free_grids(WorkGrid& grid);

// Makes `basic` hold cellCount floats (content not set). Returns 1, or 0 with `basic` empty.
int work_alloc_basic_model(WorkGrid& grid);
void work_free_basic_model(WorkGrid& grid);

// Bytes the work occupies at its current size (0 when there is no work).
uint64_t work_memory_bytes(const WorkGrid& grid);

void work_clear_line_layer(WorkGrid& grid);
void work_clear_paint_layers(WorkGrid& grid);

// Makes a defined work a uniform block at topZ (when shape is 0), clears the watched cell,
// centres the view on the stock, sets the eye distance and, unless discoloration is on, the
// discoloration band.
void work_init_block(WorkGrid& grid, WorkState& state, DisplayHost& display, DefineSettings& define);

// Raises every height below bottomZ to it.
void work_clamp_min_z(WorkGrid& grid);

// The volume between the work and its undo copy, edge rows and columns weighing half, into
// state.removed_volume; 0.0 when there is no undo copy.
void work_removed_volume(const WorkGrid& grid, WorkState& state);

// Copies the current pair into the other one and the geometry and NC values into the undo
// record. Does nothing without the undo pair.
void work_save_undo(WorkGrid& grid, const UndoNcLink& nc);

// Exchanges the work with its undo copy (a second call redoes): geometry and NC values, the
// current pair, and what follows from them (cell count, cell area, coordinate table, view);
// the line layer is cleared. Does nothing without a saved copy that fits the layers.
void work_swap_undo(WorkGrid& grid, DisplayHost& display, const UndoNcLink& nc);

// Defines a stock box as a new uniform block: sizes the grid, allocates it with the coordinate
// table, and initialises and saves it as the define command does. Returns 1; -9 when the grid
// is too big (state.refused says by how much) and -1 for a bad pitch or corner, the held work
// unchanged; 0 when the memory could not be had, no work held then.
int work_define_block(WorkGrid& grid, WorkState& state, DisplayHost& display, DefineSettings& define,
                      const std::array<double, 3>& boxMin, const std::array<double, 3>& boxMax, double pitch,
                      const UndoNcLink& nc);

// The message of a work that cannot be allocated: "Memory over! Try again!", caption "Work Size".
void work_report_memory_over(MessageHost& host);
// The message of a failed work_alloc_grids: what was wrong with the shared block it refused
// (held by another instance that cuts it, another user's, too small, not a plain block, a bad
// name), else "Memory over! Try again!".
void work_report_alloc_failed(MessageHost& host, const WorkGrid& grid);
// The same with what the refused work asked for and the memory there was:
// "Memory over! Try again! (asked 123 bytes, free 45 bytes)".
void work_report_memory_over(MessageHost& host, const WorkSize& refused);
