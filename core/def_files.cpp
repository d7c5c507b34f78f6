// What the definition readers keep about their files.
#include "core/def_files.h"

#include <sys/stat.h>

#include "platform/paths.h"

int64_t def_file_write_time(std::string_view path)
{
    std::string found = path_find_case_insensitive(path);
    struct stat st;
    if (::stat(found.c_str(), &st) != 0) return 0;
    return int64_t(st.st_mtim.tv_sec) * 1000000000 + int64_t(st.st_mtim.tv_nsec);
}
