// Turned and reference models: a work file loaded turned about X or Y (the swing), another
// height grid resampled onto the work's, the basic (reference) model and the merge model
// loaded onto the work grid from a .DMF, .DMFZ or STL file, and the merge into the work.
#pragma once
#include <cstdint>
#include <string_view>
#include <vector>

#include "core/host.h"
#include "work/dmf.h"
#include "work/work_load.h"

// What the first pass of a turned load keeps of its source for the second.
struct DmfRotatedSource {
    int32_t nx = 0, ny = 0;
    int32_t storage = 0;
    double originX = 0, originY = 0, pitch = 0;
    float bottom = 0;  // the underside in the file's trailer
};

// First pass of a turned work-file load: the box of every stored point and of the bottom
// corners, turned, and the new grid sized from it with the +1.5 rounding (nx and ny checked
// against `limits`). Takes the file's unit into `state`. Returns 1, kWorkFileNoTurn for a turn
// about Z, or kWorkFileNoResources when the turned grid is too big.
int dmf_scan_rotated(const DmfImage& image, DmfState& state, const SwingParams& swing, const WorkGrid& limits,
                     WorkBuild& out, DmfRotatedSource& source);

// Second pass: every source row (turn about Y) or column (turn about X) as a closed profile
// down to the bottom, turned and drawn into the build (allocated), each point keeping the
// highest line over it; then the build's origin, bottom and top follow the turned box.
void dmf_read_rotated(const DmfImage& image, const SwingParams& swing, const DmfRotatedSource& source,
                      WorkBuild& build);

// Turns the held work in memory as a turned load of its own work file would: returns
// kWorkFileOk, kWorkFileNoTurn (the held work unchanged) or kWorkFileNoResources (unchanged
// when the turned grid is too big; no work held when its layers could not be had).
int work_swing_held(WorkGrid& grid, WorkState& state, DmfState& dmf, DisplayHost& display, DefineSettings& define,
                    const SwingParams& swing);

// The geometry of a height grid for the resampling.
struct HeightGridFrame {
    int32_t nx = 0, ny = 0;
    double originX = 0, originY = 0, pitch = 0;
};

// Resamples the source heights (at least 2 x 2) onto the target: each target point inside the
// source takes the plane of the triangle of its source cell; points outside hold
// kModelNoData. The progress advances once per target point.
void dmf_resample(const HeightGridFrame& source, const float* sourceHeights, const HeightGridFrame& target,
                  float* targetHeights, WorkLoadHost& host);

// Model modes of work_load_model.
constexpr int kModelBasic = 0;
constexpr int kModelMerge = 1;

// A load result that the caller reports: the model is a LOAD plug-in's format.
constexpr int kWorkFileNeedsPlugin = -6;

// Loads a model file onto the work grid into `target` (cellCount floats): a work file with the
// work's own origin, size and pitch is read directly, another one (at least 2 x 2 points) is
// resampled under the progress "Set Z-Value"; an STL is rasterised. Points without data hold
// kModelNoData. Every failure is reported through `messages` (the caption "Basic Model" or
// "Merge Model" by `mode`), except kWorkFileNeedsPlugin. Returns kWorkFileOk or the failure.
int work_load_model_into(WorkLoadHost& host, MessageHost& messages, const WorkGrid& grid, DmfState& state,
                         std::string_view path, int mode, int pluginSlot, float* target);

// The basic model: loaded beside the held one, which it replaces only when it loaded.
int work_load_basic_model(WorkLoadHost& host, MessageHost& messages, WorkGrid& grid, DmfState& state,
                          std::string_view path, int pluginSlot);

// The merge model into `target`, sized to the work's cell count here.
int work_load_merge_model(WorkLoadHost& host, MessageHost& messages, const WorkGrid& grid, DmfState& state,
                          std::string_view path, int pluginSlot, std::vector<float>& target);

// Merges a model into the work: with priority 1 or more (Higher) every point below the model
// takes its height, with less (Lower) every point above it, unless the model lies below the
// bottom there. A point without model data never changes. Changed points lose their paint and
// line number; the work becomes shaped; topZ and the box top follow.
void work_merge_model(WorkGrid& grid, const float* merge, int priority);
