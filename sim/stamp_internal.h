// What the stamp's profile and its row walk share: the zone routines that evaluate the cutting
// part's height over a run of points of a half-row, chosen once per stamp.
#pragma once
#include <cstdint>

#include "core/current_tool.h"

namespace stamp {

// Heights z[a..b) of the points with squared radii q[a..b), for one zone of the cutting part
// (the bottom zones take the tip height, the arc zones the arc centre height), in the operations
// of sim_cutter_height.
using ZoneFill = void (*)(const CurrentTool&, const double*, float*, int32_t, int32_t, double);

void bottom_level(const CurrentTool& t, const double* q, float* z, int32_t a, int32_t b, double tipZ);
void bottom_oval(const CurrentTool& t, const double* q, float* z, int32_t a, int32_t b, double tipZ);
void bottom_cone(const CurrentTool& t, const double* q, float* z, int32_t a, int32_t b, double tipZ);
void bottom_flat_cone(const CurrentTool& t, const double* q, float* z, int32_t a, int32_t b, double tipZ);
void arc_ball(const CurrentTool& t, const double* q, float* z, int32_t a, int32_t b, double C);
void arc_torus(const CurrentTool& t, const double* q, float* z, int32_t a, int32_t b, double C);
void arc_concave(const CurrentTool& t, const double* q, float* z, int32_t a, int32_t b, double C);
void fill_side(const CurrentTool& t, const double* q, float* z, int32_t a, int32_t b, double tipZ);

// The profile's two shaped zones, chosen once per stamp.
struct ProfileRoutine {
    ZoneFill bottom = bottom_level;
    ZoneFill arc = arc_ball;
};

ProfileRoutine profile_routine(const CurrentTool& t);

}  // namespace stamp
