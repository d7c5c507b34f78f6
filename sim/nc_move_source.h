// The move source of a real run: the NC interpreter's next-move generator and its cutting-side
// copy, behind the run driver's MoveSource.
#pragma once
#include "nc/nc_compensation.h"
#include "nc/nc_input.h"
#include "nc/nc_next_move.h"
#include "nc/nc_preread.h"
#include "sim/run_step.h"

struct NcMoveSource : MoveSource {
    NcMoveGenerator gen;

    NcMoveSource() = default;
    explicit NcMoveSource(NcMoveGenerator generator) : gen(std::move(generator)) {}

    void next_move(NcContext& nc) override { nc_next_move(nc, gen); }
    void move_to_cutting_side(NcContext& nc) override { nc_move_to_cutting_side(nc); }
    bool prefetch_skip(NcContext& nc) override { return nc_prefetch_skip(nc) != 0; }
    // With PRE READ the read-ahead answers for what compensation holds (nc_prefetch_ready).
    bool block_moves_pending(const NcContext& nc) override
    {
        const NcPendingStores& p = nc.pending;
        if (p.rapidSplit.count > 0 || nc.state.pendingPoints > 0 || p.refReturnStep == 1 || nc.nc_end_state == 1)
            return true;
        return nc.ctl.preRead == 0 && (p.axisMoves.count > 0 || nc_comp_moves_pending(nc));
    }
    bool prefetch_ready(NcContext& nc) override { return nc_prefetch_ready(nc) != 0; }
    int32_t read_next_line(NcContext& nc) override { return nc_read_next_line(nc); }
};
