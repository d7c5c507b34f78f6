// A fresh interpreter for block and input tests.
#pragma once
#include <gtest/gtest.h>
#include <initializer_list>
#include <string>

#include "nc/nc_block.h"
#include "nc/nc_context.h"
#include "nc/nc_input.h"

struct Interpreter {
    ControllerDef ctl;
    OffsetMemories mem;
    NcContext nc{ctl, mem};

    // dialect 0 common, 1 OSP, 11 HEIDENHAIN; decimal point 3 (NORMAL) takes every value as
    // written.
    explicit Interpreter(int32_t dialect = 0, int32_t decimalPoint = 3)
    {
        ctl.dialect = dialect;
        ctl.decimalPoint = decimalPoint;
        nc_reset_state(nc);
    }

    // One block as the next-move generator hands it over: the codes of the previous block are
    // cleared first.
    void block(const std::string& line)
    {
        NcState& s = nc.state;
        s.mCode = -1;
        s.gCode = 0;
        s.tWord = 0;
        s.sequenceNumber = 0;
        s.spindleSpeed = 0;
        s.programNumber = 0;
        s.cycleRepeat = 1;
        nc.move.axisGiven = {0, 0, 0};
        nc.move.moves = 0;
        nc.move.sweep = 0;
        nc.move.arcLength = 0;
        nc_interpret_block(nc, line);
    }

    void blocks(std::initializer_list<const char*> lines)
    {
        for (const char* line : lines) block(line);
    }

    NcState& s() { return nc.state; }
    NcMove& m() { return nc.move; }
};

inline void expect_vec(const NcVec& got, const NcVec& want, double tolerance = 1e-9)
{
    for (size_t a = 0; a < 3; ++a) EXPECT_NEAR(got[a], want[a], tolerance) << "axis " << a;
}
