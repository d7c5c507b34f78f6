// Reading a work file back in a test, with the settings a fresh program has.
#pragma once
#include <array>
#include <string>

#include "core/display.h"
#include "core/settings.h"
#include "work/dmf.h"
#include "work/work_files.h"
#include "work/work_grid.h"

// Loads `path` into `grid`; true when the file loaded.
inline bool load_work_file(const std::string& path, WorkGrid& grid)
{
    WorkState work;
    DmfState state;
    NullDisplayHost display;
    DefineSettings define;
    DmfSettings dmf;
    std::array<double, 3> p{}, o{};
    return work_load_dmf(path, grid, work, state, display, define, dmf, UndoNcLink{p, o}) == kWorkFileOk;
}
