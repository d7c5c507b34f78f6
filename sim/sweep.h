// The analytic sweep of the high-speed run: a whole planar move applied to the work grid in one
// pass. For every grid point near the move the lowest bottom of the tool over the entire move is
// worked out in closed form and the point is lowered onto it, with the stamp's paint, line,
// watch and holder checks in a reduced form and without volume, load or required values.
//
// Lines at one height (any tool), sloped lines of a ball end mill, arcs in the XY plane (any
// tool) and arcs of a ball end mill in a vertical plane that pass no horizontal extreme are
// swept. Runs on the calling thread only; it never uses the worker pool.
#pragma once
#include <cstddef>
#include <cstdint>

#include "sim/kernel.h"

// Sweeps `move` (the cutting-side move of `in`, the same record; an arc's negative radius is
// turned positive in it). Results: ks.result.cut and the holder and taper flags (the other hit
// flags cleared, volume and moment 0), the paint, line and height layers, in.run.watchHit,
// in.grid.paintState and shape, and in run kind 2 the screen points and ks.screen.dirty (reset
// first). Returns 0 when the move was handled, whether or not anything was cut, or -1 before
// changing any point when the move cannot be swept (an arc in a vertical plane across a
// horizontal extreme of its circle or too tight for the ball, a sloped line with next to no
// horizontal travel); the caller then steps it.
int32_t sim_sweep_planar_move(KernelState& ks, const KernelInputs& in, NcMove& move, int32_t runKind);

// The bottom of the tool at radius r (q = r²) with the tip at height t and the corner-arc centre
// at C: the stamp's profile (bottom, corner arc, side, neck, holder) in double, as float32;
// beyond the neck, without a holder or beyond its reach, the side line continued. No attachment.
float sim_tool_profile_height(const CurrentTool& tool, double t, double C, double r, double q);

// The same from q alone.
float sim_tool_profile_height_sweep(const CurrentTool& tool, double t, double C, double q);

// The largest radius at which the tool can touch the work in a move whose tip stays at height
// `tipZ` below a work top `topZ`: the lowest-reaching holder step with ARBOR CHECK 2 and above,
// else the shank (ARBOR CHECK 2 and above) or the cutter.
double sim_sweep_reach_radius(const CurrentTool& tool, int32_t holderMode, double tipZ, double topZ);

// Puts grid point (ix, iy), layer index k, at height z into the screen arrays and grows the dirty
// rectangle (by the old position too at a point of the display mesh). Nothing in batch mode.
void sim_project_grid_point(KernelState& ks, const KernelInputs& in, int32_t ix, int32_t iy, size_t k, float z);
