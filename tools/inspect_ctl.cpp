// velmor-inspect ctl FILE: the controller definition as read, its offset memories that are set
// and its text lists.
#include <cstdio>
#include <string>

#include "core/controller.h"
#include "core/offsets.h"
#include "tools/inspect.h"

int inspect_ctl(int argc, char** argv)
{
    if (argc != 3) {
        std::fputs("usage: velmor-inspect ctl FILE\n", stderr);
        return 2;
    }
    ControllerDef ctl;
    OffsetMemories mem;
    DefFileStatus files;
    ctl_read_controller_file(argv[2], ctl, mem, files, nullptr);
    std::string out = ctl_dump_controller(ctl, mem, files);
    std::fwrite(out.data(), 1, out.size(), stdout);
    if (files.def_file_status[kDefController] != 1) {
        std::fprintf(stderr, "velmor-inspect: %s does not open\n", argv[2]);
        return 1;
    }
    return std::ferror(stdout) ? 1 : 0;
}
