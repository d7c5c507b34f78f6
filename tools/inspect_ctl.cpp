// velmor-inspect ctl FILE: the controller definition as read, its offset memories that are set,
// its text lists, and what the read set in the NC interpreter.
#include <cstdio>
#include <string>

#include "core/controller.h"
#include "core/offsets.h"
#include "nc/nc_context.h"
#include "platform/numtext.h"
#include "tools/inspect.h"
#include "tools/inspect_definitions.h"

namespace {

// Reads one controller file with an interpreter context attached and prints both sides of the
// result: the definition with its offset memories, and the interpreter fields after the read. No
// program is opened and the state is not reset in between, so the second part shows the context
// just as the read left it.
std::string triple(const NcVec& v)
{
    return "(" + num_format_shortest(v[0]) + "," + num_format_shortest(v[1]) + "," + num_format_shortest(v[2]) + ")";
}

std::string dump_interpreter(const NcContext& nc)
{
    const NcState& s = nc.state;
    std::string out = "[Interpreter]\n";
    out += num_format("plane: plane=%d planeAxis1=%d planeAxis2=%d drillAxis=%d\n", nc.move.plane, s.planeAxis1,
                      s.planeAxis2, s.drillAxis);
    out += num_format("work: workIndex=%d origin=", s.workIndex) + triple(s.origin) + "\n";
    out += "scale: scaleAxisFactor=" + triple(s.scaleAxisFactor) + " scaleCentre=" + triple(s.scaleCentre) + "\n";
    // Tells only whether the program index holds entries, not what they are.
    out += num_format("program: index=%s\n", nc.program.index.number.empty() ? "none" : "allocated");
    return out;
}

} // namespace

int inspect_ctl(int argc, char** argv)
{
    if (argc != 3) {
        std::fputs("usage: velmor-inspect ctl FILE\n", stderr);
        return 2;
    }
    ControllerDef ctl;
    OffsetMemories mem;
    DefFileState files;
    const InspectDefinitions d;
    InspectNcHost host(d);
    NcContext nc(ctl, mem, host);
    // The context is passed along so that the read can set interpreter state too; the dump on the
    // next line depends on it.
    ctl_read_controller_file(argv[2], ctl, mem, files, &nc);
    std::string out = ctl_dump_controller(ctl, mem, files) + dump_interpreter(nc);
    std::fwrite(out.data(), 1, out.size(), stdout);
    // Checked after the output is written, so a file that does not open still yields a dump,
    // followed by the error and exit code 1.
    if (files.def_file_status[kDefFileController] != 1) {
        std::fprintf(stderr, "velmor-inspect: %s does not open\n", argv[2]);
        return 1;
    }
    return std::ferror(stdout) ? 1 : 0;
}
