// The height questions asked of the App's held work, current tool and interpreter.
#include "app/run/held_work_heights.h"

#include "app/shell/app.h"

HeightQueryContext app_height_context(const App& app)
{
    HeightQueryContext c{app.work, app.current_tool};
    c.origin = app.nc.state.origin;
    c.axes = sim_kernel_axes(app.nc.ctl);
    c.arborCheck = app.settings.checks.holder;
    c.movePitch = app.settings.define.move_pitch;
    c.runKind = app.run.sim.run.kind;
    return c;
}

NcCellAboveZ app_cell_above_z(const App& app)
{
    // The origin, tool and run are read when the split asks, not when the run starts.
    return [&app](const NcVec& start, const NcVec& end, double z, std::array<double, 2>& out) {
        return work_find_cell_above_z(app_height_context(app), start.data(), end.data(), z, out.data());
    };
}
