// velmor-inspect blocks PROGRAM --ctl C: reads an NC program with a controller definition and
// prints one line per interpreted block with the state that block left, then the warnings and
// how the program ended.
#include <cstdio>
#include <string>
#include <string_view>

#include "core/controller.h"
#include "core/lang.h"
#include "core/offsets.h"
#include "nc/nc_block.h"
#include "nc/nc_context.h"
#include "nc/nc_input.h"
#include "nc/nc_next_move.h"
#include "nc/nc_warnings.h"
#include "platform/numtext.h"
#include "tools/inspect.h"
#include "tools/inspect_definitions.h"

namespace {

// Runs an NC program through the interpreter block by block and shows the state each block leaves.
// The controller file is read first, into the definition and offset memories the context is built
// on; then the state is reset and the program opened and, when the controller runs from memory,
// loaded. Each pass of the loop clears the per-call state, reads a line, interprets it and appends
// one formatted line to a text that is written in one go at the end.
constexpr int kMaxBlocks = 100000;

// A number with at most four decimals, without trailing zeros.
std::string num(double v)
{
    // Four fixed decimals put a point in every finite number, so stripping zeros cannot eat into
    // the integer part: 10 goes from 10.0000 to 10. and then 10. A tiny negative such as -0.00001
    // ends as -0 and becomes 0.
    std::string s = num_format("%.4f", v);
    while (s.back() == '0') s.pop_back();
    if (s.back() == '.') s.pop_back();
    if (s == "-0") s = "0";
    return s;
}

std::string vec(const NcVec& v) { return "(" + num(v[0]) + "," + num(v[1]) + "," + num(v[2]) + ")"; }

// Where a line was read: the main program's line, and inside a subprogram its depth and the
// line there.
struct Where {
    int32_t mainLine = 0, depth = 0, subLine = 0;
};

// Formats the state as it stands after interpretation, whereas the position and text passed in
// belong to the moment the line was read. Most modal states appear only while in force, which
// keeps plain blocks short.
std::string block_line(const NcContext& nc, const Where& at, std::string_view text)
{
    const NcState& s = nc.state;
    const NcMove& m = nc.move;
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.remove_suffix(1);
    std::string out = num_format("%4d", at.mainLine);
    // Both forms are seven characters wide while the depth has one digit and the line at most
    // three, so the block text stays aligned.
    out += at.depth > 0 ? num_format(" %d:%-3d ", at.depth, at.subLine) : std::string("       ");
    out.append(text);
    out += num_format(" | G%d M%d T%d mot%d pl%d", s.gCode, s.mCode, s.tool, m.motion, m.plane);
    out += " end" + vec(m.end);
    out += " F" + num(m.feed) + num_format(" S%d sp%d", s.spindleSpeed, m.spindle);
    out += num_format(" D%d:", s.dNumber) + num(m.radiusOffset) + num_format(" H%d:", s.hNumber) + num(m.lengthOffset);
    if (s.incremental) out += " G91";
    if (s.compSide != 0 || s.compPhase != 0) out += num_format(" comp%d/%d", s.compSide, s.compPhase);
    if (s.lengthComp != 0) out += num_format(" len%d", s.lengthComp);
    if (s.cycle != 80) {
        out += num_format(" cyc%d", s.cycle) + " bot" + num(s.cycleBottom) + " R" + num(s.cycleR) +
               num_format(" ret%d", s.returnInitial);
        if (s.cycle == 83) out += " peck" + num(nc.g83Peck);
        if (s.cycle == 73) out += " peck" + num(nc.g73Peck);
        if (s.cycleRun) out += " run";
        if (s.ospNoCycle) out += " nocycle";
    }
    if (s.definedCycle != 80) {
        out += num_format(" def%d", s.definedCycle) + " setup" + num(s.cycleSetUp) + " depth" + num(s.cycleDepth);
        if (s.cycleRun) out += " run";
    }
    if (m.motion == 2 || m.motion == 3) {
        // The sweep is held in radians and printed in degrees: pi/2 shows as 90.
        out += " ctr" + vec(m.centre) + " r" + num(m.startRadius) + " sweep" + num(m.sweep * 180.0 / 3.14159265358979323846) +
               " len" + num(m.arcLength);
        if (m.rise != 0.0) out += " rise" + num(m.rise);
    }
    out += num_format(" wk%d org", s.workIndex) + vec(s.origin);
    if (s.rotationLevels > 0)
        out += num_format(" rot%d/%d:", s.rotationLevels, s.rotationState) + num(s.rotationAngle[0]);
    if (s.mirrorActive) out += num_format(" mirror%d%d%d", s.mirror[0], s.mirror[1], s.mirror[2]);
    if (s.scaling) out += " scale";
    if (s.dwell) out += " dwell" + num(s.cycleP);
    if (nc.nc_alarm) out += num_format(" ALARM%d", nc.nc_alarm);
    if (!nc.nc_alarm_name.empty()) out += " (" + nc.nc_alarm_name + ")";
    return out + "\n";
}

// What the next-move generator clears before each block: what its call clears first, and the
// move flag it clears before it reads the block.
void begin_block(NcContext& nc)
{
    nc_next_move_begin_call(nc);
    nc.move.moves = 0;
}

} // namespace

int inspect_blocks(int argc, char** argv)
{
    std::string program, controller;
    for (int i = 2; i < argc; ++i) {
        std::string_view arg = argv[i];
        // A --ctl without a value, an unknown option or a second program name reaches the last
        // branch, which empties both names and ends the loop, so the usage check below catches it.
        if (arg == "--ctl" && i + 1 < argc) controller = argv[++i];
        else if (!arg.starts_with("--") && program.empty()) program = argv[i];
        else program.clear(), controller.clear(), i = argc;
    }
    if (program.empty() || controller.empty()) {
        std::fputs("usage: velmor-inspect blocks PROGRAM --ctl FILE\n", stderr);
        return 2;
    }
    ui_set_english(true);
    ControllerDef ctl;
    OffsetMemories mem;
    DefFileState files;
    const InspectDefinitions d;
    InspectNcHost host(d);
    NcContext nc(ctl, mem, host);
    ctl_read_controller_file(controller, ctl, mem, files, &nc);
    if (files.def_file_status[kDefFileController] != 1) {
        std::fprintf(stderr, "velmor-inspect: %s does not open\n", controller.c_str());
        return 1;
    }
    nc_reset_state(nc);
    if (!nc_open_main_file(nc, program)) {
        std::fprintf(stderr, "velmor-inspect: %s does not open\n", program.c_str());
        return 1;
    }
    if (ctl.runFromMemory && !nc_load_program(nc)) {
        std::fprintf(stderr, "velmor-inspect: %s cannot be loaded\n", program.c_str());
        return 1;
    }

    std::string out;
    int blocks = 0;
    // The end state and alarm are tested before the next read, so the block that raises an alarm
    // is still printed. Lines that yield no block do not count towards the cap.
    while (blocks < kMaxBlocks && nc.nc_end_state == 0 && nc.nc_alarm == 0) {
        begin_block(nc);
        if (!nc_read_next_line(nc)) continue;
        // Position and text are copied before interpreting, so the output names the place the
        // block was read from even if interpreting it changes the counters.
        const Where at{nc.nc_line_count, nc.nc_sub_depth, nc.nc_sub_line};
        const std::string text = nc.nc_line;
        nc_interpret_block(nc, nc.nc_line);
        out += block_line(nc, at, text);
        ++blocks;
    }
    for (const std::string& w : nc_warning_lines(nc.warnings)) out += "warning: " + w + "\n";
    out += num_format("end: state %d, alarm %d, %d lines, %d blocks\n", nc.nc_end_state, nc.nc_alarm,
                      nc.nc_line_count, blocks);
    std::fwrite(out.data(), 1, out.size(), stdout);
    // Warnings and an NC alarm are part of the printed result and leave the exit code at 0.
    return std::ferror(stdout) ? 1 : 0;
}
