// Fuzz target of the work-file readers: any bytes, plain or compressed, are either refused or
// loaded into a grid that writes and reads back to the same heights, paint and lines.
#include <cstdlib>
#include <span>
#include <vector>

#include "core/display.h"
#include "work/dmf.h"
#include "work/work_files.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    constexpr uint64_t kLimit = uint64_t(16) << 20;
    std::span<const uint8_t> in(data, size);
    std::vector<uint8_t> unpacked;
    if (dmf_image_is_compressed(in)) {
        if (dmf_decompress_image(in, kLimit, unpacked) != kWorkFileOk) return 0;
        in = unpacked;
    }
    DmfImage image;
    if (dmf_read_header(in, image) != kDmfOk) return 0;

    WorkGrid grid;
    grid.config.memoryLimit = kLimit;
    WorkState work;
    DmfState state;
    NullDisplayHost display;
    DefineSettings define;
    std::array<double, 3> toolPosition{}, origin{};
    UndoNcLink nc{toolPosition, origin};
    if (dmf_load(image, grid, work, state, display, define, 1, nc) != kDmfOk) return 0;

    std::vector<uint8_t> again;
    if (dmf_encode(grid, state, 3, 0, again) != kDmfOk) std::abort();
    DmfImage second;
    if (dmf_read_header(again, second) != kDmfOk) std::abort();
    WorkGrid copy;
    copy.config.memoryLimit = kLimit;
    DmfState copyState;
    if (dmf_load(second, copy, work, copyState, display, define, 0, nc) != kDmfOk) std::abort();
    for (uint32_t i = 0; i < grid.cellCount; ++i)
        if (copy.heights[i] != grid.heights[i] || copy.paint[i] != grid.paint[i] || copy.lines[i] != grid.lines[i])
            std::abort();
    return 0;
}
