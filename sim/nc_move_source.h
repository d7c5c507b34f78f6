// The move source of a real run: the NC interpreter's next-move generator and its cutting-side
// copy, behind the run driver's MoveSource.
#pragma once
#include "nc/nc_input.h"
#include "nc/nc_next_move.h"
#include "sim/run_step.h"

struct NcMoveSource : MoveSource {
    NcMoveGenerator gen;

    NcMoveSource() = default;
    explicit NcMoveSource(NcMoveGenerator generator) : gen(std::move(generator)) {}

    void next_move(NcContext& nc) override { nc_next_move(nc, gen); }
    void move_to_cutting_side(NcContext& nc) override { nc_move_to_cutting_side(nc); }
    int read_next_line(NcContext& nc) override
    {
        if (!nc_read_next_line(nc)) return 0;
        nc.nc_held_line = 1;
        return 1;
    }
};
