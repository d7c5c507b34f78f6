// velmor-inspect env: what the program takes from the system it runs on: the version code and
// build, the description, the processor count and the memory figures in kilobytes.
#include <cinttypes>
#include <cstdio>

#include "app/base/sys_info.h"
#include "tools/inspect.h"

int inspect_env(int argc, char**)
{
    if (argc != 2) {
        std::fputs("usage: velmor-inspect env\n", stderr);
        return 2;
    }
    int32_t code = 0, build = 0;
    std::string description, service_pack;
    sys_os_description(code, build, description, service_pack);
    const MemoryStatus m = sys_memory_status();
    std::printf("code %d\nbuild %d\ndescription %s\nprocessors %d\n", code, build, description.c_str(),
                sys_processor_count());
    std::printf("total physical %" PRIu64 " kB\navailable physical %" PRIu64 " kB\n", m.total_physical,
                m.available_physical);
    std::printf("total page file %" PRIu64 " kB\navailable page file %" PRIu64 " kB\n", m.total_page_file,
                m.available_page_file);
    std::printf("total virtual %" PRIu64 " kB\navailable virtual %" PRIu64 " kB\n", m.total_virtual,
                m.available_virtual);
    return std::ferror(stdout) ? 1 : 0;
}
