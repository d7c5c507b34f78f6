// libFuzzer target over the block interpreter: the first byte picks the dialect and a few
// controller values, the rest is split into lines and interpreted block by block, as the
// next-move generator hands them over.
#include <cstddef>
#include <cstdint>
#include <string>

#include "nc/nc_block.h"
#include "nc/nc_context.h"
#include "nc/nc_input.h"
#include "tests/nc/test_nc_host.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0) return 0;
    ControllerDef ctl;
    OffsetMemories mem;
    TestNcHost nc_host;
    const uint8_t pick = data[0];
    ctl.dialect = pick % 3 == 0 ? kDialectCommon : pick % 3 == 1 ? kDialectOsp : kDialectHeidenhain;
    ctl.decimalPoint = pick & 4 ? 3 : 0;
    ctl.preRead = pick & 8 ? 5 : 0;
    ctl.checkF0 = pick & 16 ? 1 : 0;
    ctl.g49Mode = pick & 32 ? 1 : 0;
    if (pick & 64) ctl.planeMap = {-17, 18, -19};
    ctl.rTolerance = pick & 128 ? 0.01f : 1000000.0f;
    NcContext nc(ctl, mem, nc_host);
    nc_reset_state(nc);
    const std::string text(reinterpret_cast<const char*>(data + 1), size - 1);
    size_t at = 0;
    while (at < text.size()) {
        size_t nl = text.find('\n', at);
        const size_t next = nl == std::string::npos ? text.size() : nl + 1;
        std::string line = text.substr(at, next - at);
        at = next;
        int32_t column = 0;
        nc_check_line_chars(nc, line, column);
        nc.state.mCode = -1;
        nc.state.gCode = 0;
        nc.move.moves = 0;
        nc.move.axisGiven = {0, 0, 0};
        nc_interpret_block(nc, line);
        if (nc.state.rotationLevels < 0 || nc.state.rotationLevels > 2) __builtin_trap();
        if (nc.state.workIndex < 0 || nc.state.workIndex >= kWorkOffsetCount) __builtin_trap();
    }
    return 0;
}
