// velmor-inspect nc PROGRAM [--ctl C] [--ttl T] [--mtl M] [--nurbs-points]: takes the program
// apart with the next-move generator as a run does and prints every elementary move on the
// program side and on the cutting side, with its feed and any alarm; a NURBS move with its
// order, control points and length and, with --nurbs-points, every point a run steps through
// at a move pitch of 1.0.
#include <cstdio>
#include <string>
#include <string_view>

#include "core/lang.h"
#include "nc/nc_input.h"
#include "nc/nc_next_move.h"
#include "nc/nc_nurbs.h"
#include "nc/nc_preread.h"
#include "nc/nc_tools.h"
#include "nc/nc_warnings.h"
#include "platform/numtext.h"
#include "tools/inspect.h"
#include "tools/inspect_definitions.h"

namespace {

constexpr double kPi = 3.14159265358979323846;

// Four decimals without trailing zeros; no negative zero.
std::string number(double v)
{
    std::string s = num_format_fixed(v, 4);
    if (s.find('.') != std::string::npos) {
        while (s.back() == '0') s.pop_back();
        if (s.back() == '.') s.pop_back();
    }
    if (s == "-0") s = "0";
    return s;
}

std::string point(const NcVec& p) { return "(" + number(p[0]) + "," + number(p[1]) + "," + number(p[2]) + ")"; }

std::string motion_name(int32_t motion)
{
    if (motion >= 0 && motion <= 3) return "G" + std::to_string(motion);
    if (motion == 132) return "NURBS";
    return "motion " + std::to_string(motion);
}

bool is_arc(int32_t motion) { return motion == 2 || motion == 3; }

// What the run loop cuts: a rapid or line that programmed a position or was generated, an arc
// that sweeps, a curve.
bool produced_move(const NcMove& m)
{
    if (m.motion == 0 || m.motion == 1) return m.moves != 0;
    if (is_arc(m.motion)) return m.sweep > 0;
    return m.motion == 132;
}

// One line of the listing, written at once.
void emit(const std::string& line)
{
    std::fwrite(line.data(), 1, line.size(), stdout);
    std::fputc('\n', stdout);
}

int usage()
{
    std::fputs("usage: velmor-inspect nc PROGRAM [--ctl C] [--ttl T] [--mtl M] [--nurbs-points]\n", stderr);
    return 2;
}

// The listing's move pitch.
constexpr double kMovePitch = 1.0;

// The points of the curve move as a run steps through them: each mapped to the cutting side
// from where the curve starts, one "  t T (x,y,z)" line each when `print`. Afterwards the move
// counts as a rapid, as in a run.
void step_curve(NcContext& nc, bool print)
{
    NcMove& m = nc.move;
    m.cutEnd = m.cutStart;
    nc_nurbs_steps(nc.nurbs, kMovePitch, [&](const NurbsStep& p) {
        m.end = p.point;
        nc_move_to_cutting_side(nc);
        if (print) emit("  t " + number(p.t) + " " + point(m.cutEnd));
        return nc.nc_alarm == 0;
    });
    m.motion = 0;
}

} // namespace

int inspect_nc(int argc, char** argv)
{
    std::string program, ctlPath, ttlPath, mtlPath;
    bool nurbsPoints = false;
    for (int i = 2; i < argc; ++i) {
        const std::string_view arg = argv[i];
        const bool value = i + 1 < argc;
        if (arg == "--ctl" && value) ctlPath = argv[++i];
        else if (arg == "--ttl" && value) ttlPath = argv[++i];
        else if (arg == "--mtl" && value) mtlPath = argv[++i];
        else if (arg == "--nurbs-points") nurbsPoints = true;
        else if (!arg.starts_with("--") && program.empty()) program = arg;
        else return usage();
    }
    if (program.empty()) return usage();

    ui_set_english(true);
    InspectDefinitions d;
    ControllerDef ctl;
    OffsetMemories mem;
    InspectNcHost host(d);
    NcContext nc(ctl, mem, host);
    if (!d.read_nc_files(nc, mem, ctlPath, mtlPath, ttlPath)) return 1;
    const bool tools = !ttlPath.empty();
    // The tool words as a run takes them: a split T word of the machine, a tool by its name.
    nc_take_t_word(nc, d.machine);

    // The program starts at the origin of its work system; rapids are split with PITCH(MOVE) 1.
    NcMoveGenerator gen;
    gen.rapid = nc_rapid_setup(d.machine, kMovePitch);
    nc.state.toolPosition = {0, 0, 0};
    nc_reset_state(nc);
    // The program's path first: the memory copy and its subprogram sections are read from it.
    if (!nc_open_main_file(nc, program)) {
        // The program reads regular files only; this tool lists what it is handed, a pipe too.
        nc.nc_file.reset(std::fopen(program.c_str(), "rb"));
    }
    if (!nc.nc_file) {
        std::fprintf(stderr, "velmor-inspect: %s does not open\n", program.c_str());
        return 1;
    }
    if (ctl.runFromMemory && !nc_load_program(nc)) {
        std::fprintf(stderr, "velmor-inspect: %s cannot be loaded\n", program.c_str());
        return 1;
    }

    // Each line goes out as it is made: a long program is never held as text.
    emit("program: " + program);
    int64_t moves = 0;
    for (;;) {
        nc_next_move(nc, gen);
        const int32_t lineNow = nc_current_line_number(nc);
        // A call of the read-ahead form that handed nothing out is passed over, as a run does.
        const bool passedOver = ctl.preRead != 0 && nc_prefetch_skip(nc);
        std::string text;
        if (nc.nc_skip_move) {
            text = std::to_string(lineNow) + " skip";
        } else if (nc.nc_end_state < 2 && !passedOver) {
            const NcMove& m = nc.move;
            // The program side as the generator left it; the cutting side may turn the arc.
            const bool produced = produced_move(m);
            std::string programSide;
            if (produced) {
                programSide = std::to_string(m.line) + " " + motion_name(m.motion) + " P" + std::to_string(m.plane) +
                              " " + point(m.start) + " -> " + point(m.end);
                if (is_arc(m.motion))
                    programSide += " centre " + point(m.centre) + " sweep " + number(m.sweep * 180.0 / kPi);
            }
            nc_move_to_cutting_side(nc);
            if (produced) {
                text = programSide + " | " + motion_name(m.motion) + " " + point(m.cutStart) + " -> " + point(m.cutEnd);
                if (is_arc(m.motion)) text += " centre " + point(m.cutCentre);
                text += " F" + number(m.feed);
                if (m.queued) text += " queued";
                if (m.offsetInterference) text += " interference";
                if (nc.state.compSide != 0) text += " side " + std::to_string(nc.state.compSide);
                const NurbsCurve& c = nc.nurbs;
                if (m.motion == 132 && c.valid)
                    text += " order " + std::to_string(c.order) + " points " + std::to_string(c.pointCount) +
                            " length " + number(nc_nurbs_length(c));
                ++moves;
            }
        }
        const bool curve = nc.nc_end_state < 2 && !nc.nc_skip_move && !passedOver && nc.move.motion == 132 &&
                           nc.nurbs.valid && nc.nc_alarm == 0;
        if (nc.nc_alarm != 0) {
            if (text.empty()) text = std::to_string(lineNow);
            text += " alarm " + std::to_string(nc.nc_alarm);
            if (nc.nc_alarm == kNcAlarmNurbs)
                text += " (curve fault " + std::to_string(nc.nurbs.fault) + " in line " +
                        std::to_string(nc.nurbs.faultLine) + ")";
            // The listing goes on where a run would end.
            nc.nc_alarm = 0;
        }
        if (!text.empty()) emit(text);
        if (curve) step_curve(nc, nurbsPoints);
        else if (nc.move.motion == 132) nc.move.motion = 0;  // a curve that could not be used
        if (nc.state.toolRequest && !passedOver) {
            nc.state.toolRequest = 0;
            if (tools) {
                ToolContext ctx = d.context(0.0);
                ttl_select_tool(d.tool, d.table, ctx, nc.state.tool, 1, 0.0);
                emit(std::to_string(lineNow) + " tool " + std::to_string(nc.state.tool));
            }
        }
        if (nc.nc_end_state >= 2 || std::ferror(stdout)) break;
    }
    for (const std::string& w : nc_warning_lines(nc.warnings)) emit("warning: " + w);
    emit(num_format("end: moves %lld, lines %d, start seen %d", static_cast<long long>(moves), nc.nc_line_count,
                    nc.nc_start_seen));
    nc_close_input(nc);
    return std::fflush(stdout) != 0 || std::ferror(stdout) ? 1 : 0;
}
