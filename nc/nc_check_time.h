// What the data check collects about a program, and its machining-time model: consecutive feed
// moves of nearly one direction and one feed are joined into stretches, and each stretch, like
// each rapid move, is timed by a trapezoidal speed profile limited by the machine's
// accelerations.
#pragma once
#include <array>
#include <cstdint>
#include <vector>

#include "core/machine.h"
#include "nc/nc_state.h"

struct NcCheckResult {
    // Lengths in mm, times in seconds.
    double rapidLength = 0, cutLength = 0, rapidTime = 0, cutTime = 0;
    double g00Length = 0, feedLength = 0, g00Time = 0, feedTime = 0;
    // Per-tool tables, entry 0 unused; they grow past their first 200 entries when a program
    // changes tools more often.
    int32_t toolIndex = 1;
    std::vector<int32_t> toolNumber = std::vector<int32_t>(201, 0);
    std::vector<double> toolCutLength = std::vector<double>(201, 0.0);
    std::vector<double> toolPathLength = std::vector<double>(201, 0.0);
    std::vector<double> toolTime = std::vector<double>(201, 0.0);
    NcVec maxAll{-9999999.0, -9999999.0, -9999999.0}, minAll{9999999.0, 9999999.0, 9999999.0};
    NcVec maxCut{-9999999.0, -9999999.0, -9999999.0}, minCut{9999999.0, 9999999.0, 9999999.0};
    double maxFeed = -9999999.0, minFeed = 9999999.0, maxCutFeed = -9999999.0, maxSpindle = -9999999.0;
    std::array<uint8_t, 200> usedG{}, usedM{};
    std::array<uint8_t, 1000> usedD{}, usedH{};
    std::vector<uint8_t> toolUseMap;
    int32_t lineCount = 0;
};

// The pending stretch of feed moves.
struct NcTimeStretch {
    NcVec firstPoint{}, lastPoint{};
    int32_t count = 0;
    double feed = 0, entrySpeed = 0, length = 0;  // mm/min, mm/min, mm; length 0: none pending
    int32_t motion = 0;
    NcVec direction{};
};

// The time model: the check's result it books into, the machine's rates, the rapid-feed
// threshold and the corner limit for joining.
struct NcTimer {
    const MachineDef& machine;
    NcCheckResult& result;
    double rapidThreshold = 999999999.0;  // RAPID FEEDRATE: a feed at or above it counts as rapid
    float smoothAngle = 2.0f;             // SMOOTH ANGLE, degrees
    NcTimeStretch stretch{};
};

// A feed move as the time model sees it: cutting-side start and end, motion and the stretch
// feed (the block's F, or F x S in a rigid tap).
struct NcTimeMove {
    NcVec start{}, end{};
    int32_t motion = 1;
    double feed = 0;
};

// Starts a new per-tool entry, growing the tables when they are full.
void nc_check_next_tool_entry(NcCheckResult& r);

void nc_time_reset(NcTimer& t);
// Adds a feed move of length L with direction A to the pending stretch, or closes the stretch
// and starts a new one; B is the direction the stretch keeps for the next corner.
void nc_time_add_move(NcTimer& t, const NcTimeMove& move, double L, const NcVec& A, const NcVec& B);
// Closes the pending stretch with a stop at its end, then resets.
void nc_time_flush(NcTimer& t);
// Times one closed stretch and books the time.
void nc_time_segment(NcTimer& t, int32_t motion, double length, double entrySpeed, double feed, double exitSpeed);
// Books a rapid move from start to end (cutting side): its length, and its time along the axis
// that moves most.
void nc_time_rapid(NcTimer& t, const NcVec& start, const NcVec& end);
// Seconds of a trapezoidal (or triangular) speed profile over distance D (mm) from vs through
// vt to ve (mm/s) at acceleration G (g). A speed of 0 counts as 10 mm/s; an acceleration of 0
// changes speed at once.
double nc_time_trapezoid(double D, double vs, double vt, double ve, double G);
