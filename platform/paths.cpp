// Files and paths.
#include "platform/paths.h"

#include <cerrno>
#include <dirent.h>
#include <fcntl.h>
#include <filesystem>
#include <limits.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

// Converts stored paths to the system's form and opens the files they name. For reading,
// path_fopen tries the exact name first and scans the folder for another spelling only when that
// fails with ENOENT; both attempts go through path_open_regular. errno carries the reason between
// these steps, so no call that may change it belongs between a failed open and its test.
std::string path_from_stored(std::string_view path)
{
    std::string out(path);
    for (char& c : out)
        if (c == '\\') c = '/';
    return out;
}

bool path_has_separator(std::string_view path)
{
    return path.find_first_of("/\\") != std::string_view::npos;
}

std::string path_program_dir()
{
    char buffer[PATH_MAX + 1];
    // readlink writes no terminating null, so the string is built from the returned length.
    ssize_t n = readlink("/proc/self/exe", buffer, PATH_MAX);
    if (n <= 0) return path_current_dir();
    std::string exe(buffer, size_t(n));
    size_t slash = exe.rfind('/');
    if (slash == std::string::npos) return path_current_dir();
    return exe.substr(0, slash + 1);
}

std::string path_current_dir()
{
    std::error_code ec;
    std::filesystem::path cwd = std::filesystem::current_path(ec);
    if (ec) return {};
    std::string out = cwd.string();
    if (out.empty() || out.back() != '/') out += '/';
    return out;
}

std::string path_absolute(std::string_view path)
{
    std::filesystem::path p(path_from_stored(path));
    if (p.is_relative()) {
        std::error_code ec;
        std::filesystem::path cwd = std::filesystem::current_path(ec);
        // When the current folder cannot be had, the path stays relative and is only normalized.
        if (!ec) p = cwd / p;
    }
    // Works on the text alone: "a/link/../b" becomes "a/b" even when link leads to another folder.
    return p.lexically_normal().string();
}

std::string path_find_case_insensitive(std::string_view path)
{
    std::string exact = path_from_stored(path);
    struct stat st;
    if (exact.empty() || ::stat(exact.c_str(), &st) == 0) return exact;
    size_t slash = exact.rfind('/');
    // "data/Foo.txt" gives "data", "Foo.txt" gives "." and "/Foo.txt" gives "/", where a plain cut
    // at the slash would leave an empty folder name.
    std::string folder = slash == std::string::npos ? std::string(".") : exact.substr(0, slash == 0 ? 1 : slash);
    std::string name = slash == std::string::npos ? exact : exact.substr(slash + 1);
    if (name.empty()) return exact;
    DIR* dir = ::opendir(folder.c_str());
    if (!dir) return exact;
    std::string found;
    while (dirent* entry = ::readdir(dir)) {
        // Only the last part of the path is matched; a folder written in the wrong case already
        // fails at opendir. Among several matches the first one readdir delivers wins, and that
        // order is not sorted.
        if (::strcasecmp(entry->d_name, name.c_str()) == 0) {
            found = entry->d_name;
            break;
        }
    }
    ::closedir(dir);
    if (found.empty()) return exact;
    return slash == std::string::npos ? found : exact.substr(0, slash + 1) + found;
}

FILE* path_open_regular(const std::string& path)
{
    // Without O_NONBLOCK the open of a FIFO would wait for a writer; the descriptor is tested,
    // not the name, so that a link to a regular file is fine and nothing can be swapped in
    // between the test and the read.
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) return nullptr;
    struct stat st{};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        // Chosen before close, which may change errno. If fstat failed, st is still zero and the
        // result is EINVAL.
        const int error = S_ISDIR(st.st_mode) ? EISDIR : EINVAL;
        ::close(fd);
        errno = error;
        return nullptr;
    }
    const int flags = ::fcntl(fd, F_GETFL);
    // The flag was needed only for the open, so later reads run in the normal mode.
    if (flags >= 0) ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
    FILE* f = ::fdopen(fd, "rb");
    // On success the FILE owns the descriptor and fclose closes it; on failure it is still ours to
    // close.
    if (!f) ::close(fd);
    return f;
}

FILE* path_fopen(std::string_view path, const char* mode)
{
    std::string p = path_from_stored(path);
    // "r+" counts as writing, so it goes to plain fopen without the regular-file test or the case
    // fallback.
    const bool reading = mode[0] == 'r' && std::string_view(mode).find('+') == std::string_view::npos;
    FILE* f = reading ? path_open_regular(p) : std::fopen(p.c_str(), mode);
    if (f || !reading || errno != ENOENT) return f;
    std::string other = path_find_case_insensitive(p);
    // An unchanged path means that no other spelling was found; errno is set again because the
    // scan may have overwritten it.
    if (other == p) {
        errno = ENOENT;
        return nullptr;
    }
    return path_open_regular(other);
}

bool path_ext_is(std::string_view path, std::string_view ext)
{
    if (path.size() < ext.size()) return false;
    // Compares the tail only: "A.BMP" with ".bmp" starts at offset 1. The copy supplies the
    // terminating null that a view need not have.
    return ::strncasecmp(path.data() + path.size() - ext.size(), std::string(ext).c_str(), ext.size()) == 0;
}

bool path_readable(std::string_view path)
{
    FILE* f = path_fopen(path, "rb");
    if (!f) return false;
    std::fclose(f);
    return true;
}

bool path_exists_not_regular(std::string_view path)
{
    // Uses stat and opens nothing, so a FIFO cannot block here.
    const std::string p = path_find_case_insensitive(path_from_stored(path));
    struct stat st{};
    return !p.empty() && ::stat(p.c_str(), &st) == 0 && !S_ISREG(st.st_mode);
}
