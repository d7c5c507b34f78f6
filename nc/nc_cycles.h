// Canned drilling cycles: one block that executes G73, G74, G76 or G81 to G89 becomes the list
// of straight moves the tool makes for it (positioning, approach to the R level, drilling with
// the pecks of G73 and G83, return), which the next-move generator hands out one per call.
// Dwells, spindle reversal and tool shifts are not represented as points.
#pragma once
#include <cstdint>

#include "nc/nc_context.h"

// The cycle inputs of the current block: the cycle words of NcState (in the HEIDENHAIN dialect
// its own set-up clearance, depth, peck and dwell in the roles of R, bottom, Q and P), the
// controller's clearance and peck values and the run kind.
NcDrillCycle nc_drill_cycle_input(const NcContext& nc);

// Fills `list` with the points of the cycle, sets `count` to their number and `error` to 0.
// Every point lies over the hole (the plane coordinates of `end`) at its own tool-axis
// coordinate; motion 0 is a rapid, 1 a feed. With incremental on and a repeat above 1 the
// pass is made repeat times, each hole advanced by the plane increment of the block; `start`
// and `end` then end as the last pass's start and hole. Whole passes go into the list while
// they fit; the ones left over wait in list.cycleRest for nc_refill_drill_cycle.
void nc_expand_drill_cycle(const NcDrillCycle& cycle, NcVec& start, NcVec& end, PendingPointList& list,
                           int32_t& count, int32_t& error);

// The block's cycle from the context into nc.pending.points and nc.state.pendingPoints;
// `start` and `end` are those of nc.move.
void nc_expand_drill_cycle(NcContext& nc);

// Called when the last pending point has been handed out. When holes of a repeated cycle are
// still to come, fills the list with the next passes from the start (index 0, `count` their
// number) and returns 1; else returns 0 and the caller clears the list as usual. Only then is
// the point handed out the last one of the block.
int32_t nc_refill_drill_cycle(PendingPointList& list, int32_t& count);
int32_t nc_refill_drill_cycle(NcContext& nc);
