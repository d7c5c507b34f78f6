// A fresh interpreter for block and input tests.
#pragma once
#include <gtest/gtest.h>
#include <functional>
#include <initializer_list>
#include <string>
#include <vector>

#include "nc/nc_block.h"
#include "nc/nc_context.h"
#include "nc/nc_input.h"
#include "nc/nc_next_move.h"
#include "tests/test_util.h"
#include "tests/nc/test_nc_host.h"

struct Interpreter {
    ControllerDef ctl;
    OffsetMemories mem;
    TestNcHost nc_host;
    NcContext nc{ctl, mem, nc_host};

    // Decimal point 3 (NORMAL) takes every value as written.
    explicit Interpreter(Dialect dialect = kDialectCommon, int32_t decimalPoint = 3)
    {
        ctl.dialect = dialect;
        ctl.decimalPoint = decimalPoint;
        nc_reset_state(nc);
    }

    // One block as the next-move generator hands it over: what its call clears first, and the
    // move flag it clears before it reads the block.
    void block(const std::string& line)
    {
        nc_next_move_begin_call(nc);
        nc.move.moves = 0;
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

// An interpreter reading a program written into a private folder.
struct Reader : Interpreter {
    TempDir dir;
    explicit Reader(Dialect dialect = kDialectCommon) : Interpreter(dialect) {}
    void open(const std::string& text, const std::string& name = "main.nc")
    {
        write_file(dir.file(name), text);
        nc_reset_state(nc);
        ASSERT_EQ(nc_open_main_file(nc, dir.file(name)), 1);
    }
    // Every line the reader delivers until it returns 0 at depth 0.
    std::vector<std::string> all_lines(int limit = 1000)
    {
        std::vector<std::string> out;
        for (int i = 0; i < limit && nc.nc_end_state == 0 && nc.nc_alarm == 0; ++i)
            if (nc_read_next_line(nc)) out.push_back(nc.nc_line);
        return out;
    }
    // Reads and interprets the program block by block as the next-move generator does, until
    // it ends or an alarm stops it; the lines interpreted.
    std::vector<std::string> run(int limit = 1000)
    {
        std::vector<std::string> out;
        for (int i = 0; i < limit && nc.nc_end_state == 0 && nc.nc_alarm == 0; ++i) {
            if (!nc_read_next_line(nc)) continue;
            out.push_back(nc.nc_line);
            block(nc.nc_line);
        }
        return out;
    }
    void replace(const char* from, const char* to)
    {
        ctl.replaceFrom.push_back(from);
        ctl.replaceTo.push_back(to);
        ctl.replaceCount = int32_t(ctl.replaceFrom.size());
    }
    // Opens the O section `number` of the program in memory as the next subprogram level.
    void call_section(int32_t number)
    {
        const int32_t section = nc_find_program_number(nc.program.index, number);
        ASSERT_GE(section, 0);
        SubprogramLevel& level = nc.sub.level[size_t(nc.nc_sub_depth + 1)];
        level.inMemory = 1;
        level.section = section;
        level.offset = 0;
        level.line = nc.program.index.startLine[size_t(section)];
        nc.nc_sub_depth += 1;
    }
};

// A table case of block tests: blocks interpreted in order on a fresh interpreter, then checked.
struct BlockCase {
    const char* name;
    Dialect dialect;
    std::function<void(Interpreter&)> setup;  // before the blocks; may be empty
    std::vector<std::string> lines;
    std::function<void(Interpreter&)> check;
};

inline void run_block_cases(const std::vector<BlockCase>& cases)
{
    for (const BlockCase& c : cases) {
        SCOPED_TRACE(c.name);
        Interpreter t(c.dialect);
        if (c.setup) c.setup(t);
        for (const std::string& line : c.lines) t.block(line);
        c.check(t);
    }
}
