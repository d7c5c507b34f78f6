// Loading a work or a model; see work_load.h.
#include "work/work_load.h"

#include <algorithm>
#include <new>

#include "core/geometry.h"
#include "platform/paths.h"
#include "work/stl_import.h"

// Sorts work and model files into kinds by name, turns single points for a swung load, and moves a
// finished build into the held work. A new work goes through work_build_alloc, which sizes its
// height buffer, is then filled by its loader, and ends in work_adopt_build. Up to that last call
// the held grid is only read, for its size limits, so a load that fails earlier leaves it alone.
int work_file_kind_by_name(std::string_view path, int pluginSlot)
{
    if (path_ext_is(path, ".DMF") || path_ext_is(path, ".DMFZ")) return kFileKindDmf;
    if (pluginSlot >= 0 && pluginSlot <= 2) return kFileKindPluginFirst + pluginSlot;
    if (path_ext_is(path, ".DME")) return kFileKindDme;
    return kFileKindStlText;
}

int work_model_kind(std::string_view path, int pluginSlot)
{
    // A compressed work file is a work file too.
    if (path_ext_is(path, "DMF") || path_ext_is(path, ".DMFZ")) return kFileKindDmf;
    // STL is tested before the plug-in slot, so a slot that also claims the name does not take it.
    if (path_ext_is(path, "STL")) return stl_detect_type(path);
    if (pluginSlot >= 0 && pluginSlot <= 2) return kFileKindPluginFirst + pluginSlot;
    return kFileKindNone;
}

void work_rotate_load_point(const SwingParams& swing, std::array<double, 3>& p)
{
    // The rotation works about the origin, so the centre is subtracted first and added back
    // afterwards.
    GeoVec3 d{p[0] - swing.centre[0], p[1] - swing.centre[1], p[2] - swing.centre[2]};
    geo_rotate_point(d, swing.axis, swing.sine, swing.cosine);
    for (size_t k = 0; k < 3; ++k) p[k] = swing.centre[k] + d[k];
}

int work_build_alloc(const WorkGrid& grid, WorkBuild& build)
{
    WorkSize size;
    if (work_check_size(grid, build.nx, build.ny, size) != 1) return -9;
    try {
        build.heights.assign(size_t(size.cells), 0.0f);
    } catch (const std::bad_alloc&) {
        build.heights = {};
        return -9;
    }
    return 1;
}

int work_adopt_build(WorkGrid& grid, WorkBuild& build, WorkState& state, DisplayHost& display, DefineSettings& define)
{
    grid.nx = build.nx;
    grid.ny = build.ny;
    grid.lastCol = build.nx - 1;
    grid.lastRow = build.ny - 1;
    grid.cellCount = uint32_t(build.nx) * uint32_t(build.ny);
    grid.pitch = build.pitch;
    grid.cellArea = build.pitch * build.pitch;
    grid.originX = build.originX;
    grid.originY = build.originY;
    grid.maxX = build.blockMax[0];
    grid.maxY = build.blockMax[1];
    grid.bottomZ = build.bottomZ;
    grid.topZ = build.topZ;
    grid.baseZ = build.baseZ;
    grid.blockMin = build.blockMin;
    grid.blockMax = build.blockMax;
    // The layers are sized from the geometry just stored, which has already replaced the former
    // work's, so a failure here cannot go back to it.
    if (work_alloc_grids(grid, 1) != 1) return 0;

    // The current layers must point at the first pair before the heights are copied through them.
    grid.heights = grid.heightsA.data();
    grid.paint = grid.paintA.data();
    grid.undoValid = 0;
    std::copy_n(build.heights.data(), std::min<size_t>(build.heights.size(), grid.cellCount), grid.heights);
    grid.shape = 2;
    grid.allocated = 1;
    work_init_block(grid, state, display, define);
    work_clear_line_layer(grid);
    work_clear_paint_layers(grid);
    grid.paintState = 0;
    return 1;
}
