// Rapid-move paths and the cutter-radius offset of a move. nc_split_rapid turns a programmed
// rapid into the path the machine follows under the controller's G00MODE: a straight line, a
// dog-leg with every axis at one speed, a time-synchronous path with each axis on its own speed
// profile, or an envelope of the box when the path is not known. nc_apply_offsets computes the
// offset path of the current move for cutter compensation.
#pragma once
#include <array>
#include <cstdint>
#include <functional>

#include "nc/nc_context.h"

// What the time-synchronous path takes from the machine definition, per axis X, Y, Z.
struct NcRapidMachine {
    std::array<double, 3> rapid{};              // RAPID(X), (Y), (Z): rapid rate per minute
    std::array<double, 3> rapidAcceleration{};  // RAPID ACCELERATION(X), (Y), (Z); x 1000 per s^2
};

// The work model's question for an unknown rapid path: 1 and the X, Y of a grid point (program
// coordinates) inside the XY rectangle of start and end that stands higher than the tool tip at
// level z; else 0. An empty function finds nothing.
using NcCellAboveZ = std::function<int32_t(const NcVec& start, const NcVec& end, double z, std::array<double, 2>& out)>;

// Everything a rapid split needs beyond the interpreter's state.
struct NcRapidSetup {
    NcRapidMachine machine;
    double movePitch = 1.0;  // PITCH(MOVE)
    NcCellAboveZ cellAboveZ;
};

// G00MODE values.
constexpr int32_t kG00Line = 0, kG00Async1 = 1, kG00Async2 = 2, kG00Unknown = 9;

// Splits the rapid from `start` to `end` (program coordinates) under `mode` into `list`, which
// starts empty; its count stays 0 when the move is not split, and the last point is always the
// end itself. Nothing is split under a G68 rotation (rotationState above 0), or with G00PATH
// LINE in a run that only draws paths. The time-synchronous path stores its profiles and
// computes its points on demand (list.onDemand); a moving axis without a usable rapid rate or
// acceleration takes the dog-leg of ASYNC1 instead.
void nc_split_rapid(const NcContext& nc, const NcRapidSetup& setup, int32_t mode, const NcVec& start,
                    const NcVec& end, RapidSplitList& list);

// Point k (1 to count) of the last time-synchronous split; point count is the end.
void nc_next_pending_point(const RapidSplitList& list, int32_t count, int32_t k, NcVec& out);

// Point k (1 to list.count) of the split, stored or computed.
void nc_rapid_split_point(const RapidSplitList& list, int32_t k, NcVec& out);

// Offset modes.
constexpr int32_t kOffsetStartUp = 0, kOffsetNormal = 1, kOffsetCancel = 2;

// The cutter-radius offset path of NcMove into the fresh OffsetRecord of the move history:
// start-up (the offset builds up along the move), normal, or cancel (it runs out along the
// move). Reduces the feed on concave arcs unless CONCAVE-ARC FEED is KEEP, and sets alarm 6
// under CHECK REVERSE ARC when an offset radius turns negative. A move without length in the
// plane keeps the offset of the move before it.
void nc_apply_offsets(NcContext& nc, int32_t mode);
