// G68 coordinate rotation: the rotation primitives and the order in which the stacked levels
// are applied to a point, to the control points of a curve and to the cutting-side move, each
// time after the move was generated in program coordinates. Rotation acts only while
// NcState.rotationState is 2 (active); the innermost (last defined) level goes first.
#pragma once
#include <array>
#include <cstdint>
#include <span>

#include "nc/nc_context.h"

// Rotates `point` in place about `centre`, whose components stand in the order of the axis
// triple `axes` (first, second, rotation axis). With the plane form at level 0 (rotationAxisWord
// 0) the point turns about the centre in the first two axes; with the I, J or K form it turns
// about the frame's origin and is then shifted by the centre on all three axes.
void nc_rotate_about_centre(const NcState& state, NcVec& point, const std::array<int32_t, 3>& axes, double cos,
                            double sin, const NcVec& centre);

// Turns a direction in the first two axes of the triple.
void nc_rotate_vector(NcVec& vector, const std::array<int32_t, 3>& axes, double cos, double sin);

// The active levels, then the G51.1 mirror on every mirrored axis, applied to one point.
void nc_rotate_point(const NcContext& nc, NcVec& point);

// The same for every control point of a curve; the level centres are taken once.
void nc_rotate_move(const NcContext& nc, std::span<NcVec> points);

// The rotation of the cutting-side move, while the rotation is active and the block is not the
// G68 block itself: per level cutEnd, and for an arc NcMove.centre and cutCentre, turn about the
// level centre, startDir and normal turn with it, and startTangent becomes normal x startDir.
void nc_rotate_cutting_side(NcContext& nc);
