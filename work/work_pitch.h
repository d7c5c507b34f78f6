// The grid pitch of a new work: the PITCH(WORK) setting, or with AUTO the first of a fixed list
// of pitches that keeps the grid within the AUTO cell count.
#pragma once
#include <array>

#include "core/settings.h"

// The 23 pitches AUTO tries, finest first.
constexpr std::array<double, 23> kWorkPitchCandidates = {0.001, 0.002, 0.005, 0.01, 0.02, 0.025, 0.05, 0.1,
                                                         0.2,   0.25,  0.5,   1.0,  1.5,  2.0,   2.5,  3.0,
                                                         4.0,   5.0,   6.0,   7.0,  8.0,  9.0,   10.0};

// Chooses the pitch for a work box boxMin..boxMax and returns it. Without AUTO it is
// work_pitch_setting. With AUTO the first candidate whose grid (each side
// trunc(extent / c + 1.5), at least 2) has at most auto_pitch_cells points becomes
// work_pitch_setting (which keeps its value when none fits), raised to MINIMUM PITCH(WORK)
// when at or below it. With PITCH(MOVE) AUTO the move pitch follows as pitch times its factor.
double work_choose_pitch(DefineSettings& define, const std::array<double, 3>& boxMin,
                         const std::array<double, 3>& boxMax);
