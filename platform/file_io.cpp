// Whole-file reading and safe replacement.
#include "platform/file_io.h"

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <dirent.h>
#include <fcntl.h>
#include <filesystem>
#include <new>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/paths.h"

// Reads whole files into memory, and replaces files by writing a temporary beside the target and
// renaming it into place. A FileReplace goes through open, then writes and seeks, then commit or
// abandon. Its error field keeps the first failure, after which later writes and the rename are
// skipped, so a caller may ignore single writes and look only at what commit returns. Opening a
// replacement also sweeps away temporaries of the same target whose processes no longer run.
int file_error_code(int error)
{
    return (error == ENOMEM || error == ENOBUFS) ? kFileNoResources : kFileFailed;
}

int file_read_all(std::string_view path, uint64_t maxBytes, std::vector<uint8_t>& out)
{
    out.clear();
    FILE* f = path_fopen(path, "rb");
    if (!f) return kFileFailed;
    struct stat st;
    if (::fstat(::fileno(f), &st) != 0 || !S_ISREG(st.st_mode) || st.st_size < 0) {
        std::fclose(f);
        return kFileFailed;
    }
    uint64_t size = uint64_t(st.st_size);
    // Checked before the allocation; the SIZE_MAX test matters where size_t is narrower than 64
    // bits and the cast below would cut the size.
    if (size > maxBytes || size > SIZE_MAX) {
        std::fclose(f);
        return kFileNoResources;
    }
    try {
        out.resize(size_t(size));
    } catch (const std::bad_alloc&) {
        std::fclose(f);
        return kFileNoResources;
    }
    size_t got = size ? std::fread(out.data(), 1, out.size(), f) : 0;
    // A file that changed length while it was read is not what was measured: read it again
    // later rather than use half of it.
    bool ok = got == out.size() && std::fgetc(f) == EOF && !std::ferror(f);
    std::fclose(f);
    if (!ok) {
        out.clear();
        out.shrink_to_fit();
        return kFileFailed;
    }
    return kFileOk;
}

size_t file_read_head(std::string_view path, uint8_t* out, size_t count)
{
    FILE* f = path_fopen(path, "rb");
    if (!f) return 0;
    size_t got = std::fread(out, 1, count, f);
    std::fclose(f);
    return got;
}

namespace {

// The mode a new file gets from open(2) with 0666 under the current umask.
mode_t default_file_mode()
{
    // The umask can only be read by setting it, so it is set to 0 and put straight back. A mask of
    // 022 gives 0644.
    mode_t mask = ::umask(0);
    ::umask(mask);
    return 0666 & ~mask;
}

void fail(FileReplace& f, int error)
{
    // Only the first failure counts, and a failure that left errno at 0 is stored as EIO, because
    // 0 means no error.
    if (f.error == 0) f.error = error ? error : EIO;
}

// The folder part of a path (ending in '/', or empty for the current folder) and its name.
void split_path(const std::string& path, std::string& folder, std::string& name)
{
    const size_t slash = path.rfind('/');
    folder = slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
    name = slash == std::string::npos ? path : path.substr(slash + 1);
}

// The process id of a temporary's name "<stem><pid>.XXXXXX", or 0 when the name is not one.
pid_t temp_owner(std::string_view entry, std::string_view stem)
{
    // The 8 is the shortest tail: one digit, the dot and six characters. For the target "a.dmf"
    // the stem is ".a.dmf.", and ".a.dmf.1234.Ab12Cd" leaves "1234.Ab12Cd", which gives process
    // 1234.
    if (entry.size() < stem.size() + 8 || entry.substr(0, stem.size()) != stem) return 0;
    std::string_view rest = entry.substr(stem.size());
    const size_t dot = rest.find('.');
    // At most ten digits are let through, as many as INT32_MAX has, so the sum below cannot
    // overflow its 64 bits before the range is tested.
    if (dot == 0 || dot == std::string_view::npos || dot > 10 || rest.size() - dot - 1 != 6) return 0;
    int64_t pid = 0;
    for (size_t i = 0; i < dot; ++i) {
        if (rest[i] < '0' || rest[i] > '9') return 0;
        pid = pid * 10 + (rest[i] - '0');
    }
    for (size_t i = dot + 1; i < rest.size(); ++i) {
        const char c = rest[i];
        if (!((c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'))) return 0;
    }
    return pid > 0 && pid <= INT32_MAX ? pid_t(pid) : 0;
}

// The process is gone for good: no process of that id exists (one of another user still counts).
bool process_gone(pid_t pid) { return ::kill(pid, 0) != 0 && errno == ESRCH; }

} // namespace

void file_temp_sweep(const std::string& target)
{
    std::string folder, name;
    split_path(target, folder, name);
    if (name.empty()) return;
    const std::string stem = "." + name + ".";
    // The folder is held as a descriptor so that the checks and removals below work on the very
    // folder being listed. Once fdopendir succeeds the stream owns it, and closedir closes both.
    const int dir = ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir < 0) return;
    DIR* list = ::fdopendir(dir);
    if (!list) {
        ::close(dir);
        return;
    }
    const pid_t self = ::getpid();
    while (const dirent* e = ::readdir(list)) {
        const pid_t owner = temp_owner(e->d_name, stem);
        // Names carrying this process's own id stay, since another replacement of the same target
        // may still be writing one.
        if (owner == 0 || owner == self || !process_gone(owner)) continue;
        struct stat st;
        if (::fstatat(dir, e->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0) continue;
        if (!S_ISREG(st.st_mode) || st.st_uid != ::geteuid()) continue;
        ::unlinkat(dir, e->d_name, 0);
    }
    ::closedir(list);
}

int file_temp_beside(const std::string& target, std::string& made)
{
    made.clear();
    std::string folder, name;
    split_path(target, folder, name);
    if (name.empty()) {
        errno = EISDIR;
        return -1;
    }
    file_temp_sweep(target);
    // The temporary must be in the target's own folder: rename cannot cross file systems. mkostemp
    // overwrites the six X's in place, so `pattern` holds the real name afterwards.
    std::string pattern = folder + "." + name + "." + std::to_string(::getpid()) + ".XXXXXX";
    const int fd = ::mkostemp(pattern.data(), O_CLOEXEC);
    if (fd < 0) return -1;
    made = pattern;
    return fd;
}

int file_replace_open(FileReplace& f, std::string_view target)
{
    // Whatever `f` still held from an earlier use is closed and removed first, or its stream and
    // temporary would be lost by the reset.
    file_replace_abandon(f);
    f = FileReplace{};
    std::string path = path_from_stored(target);
    if (path.empty() || path.back() == '/') return kFileFailed;

    // A symbolic link stays a link: the file it names is the one replaced.
    struct stat st;
    bool exists = false;
    if (::lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode)) {
        std::error_code ec;
        std::filesystem::path real = std::filesystem::canonical(path, ec);
        if (!ec) path = real.string();
    }
    // This fills `st` again, now for the resolved path, because the new file takes over the
    // permission bits of the file it replaces.
    if (::stat(path.c_str(), &st) == 0) {
        // A device, a folder or a pipe is never renamed over.
        if (!S_ISREG(st.st_mode)) return kFileFailed;
        exists = true;
    }
    std::string pattern;
    int fd = file_temp_beside(path, pattern);
    if (fd < 0) return file_error_code(errno);
    ::fchmod(fd, exists ? (st.st_mode & 07777) : default_file_mode());
    FILE* stream = ::fdopen(fd, "wb");
    if (!stream) {
        int error = errno;
        ::close(fd);
        ::unlink(pattern.c_str());
        return file_error_code(error);
    }
    f.target = path;
    f.temp = pattern;
    f.stream = stream;
    return kFileOk;
}

bool file_replace_write(FileReplace& f, const void* data, size_t count)
{
    if (f.error || !f.stream) return false;
    if (count == 0) return true;
    errno = 0;
    if (std::fwrite(data, 1, count, f.stream) != count) {
        fail(f, errno);
        return false;
    }
    return true;
}

bool file_replace_puts(FileReplace& f, std::string_view text)
{
    return file_replace_write(f, text.data(), text.size());
}

bool file_replace_seek(FileReplace& f, long offset)
{
    if (f.error || !f.stream) return false;
    errno = 0;
    if (std::fseek(f.stream, offset, SEEK_SET) != 0) {
        fail(f, errno);
        return false;
    }
    return true;
}

int file_replace_commit(FileReplace& f, const std::function<bool()>& stop)
{
    if (!f.stream) return kFileFailed;
    errno = 0;
    // The order matters: fflush hands the stream's buffer to the system, fsync puts it on the
    // disk, and only then may the rename make the new file visible. EINVAL and EROFS from fsync
    // mean the file cannot be synced there and do not count as failures.
    if (!f.error && std::fflush(f.stream) != 0) fail(f, errno);
    if (!f.error && ::fsync(::fileno(f.stream)) != 0 && errno != EINVAL && errno != EROFS) fail(f, errno);
    errno = 0;
    // The close runs after an earlier failure too, and the pointer is dropped whatever it returns,
    // as a stream is gone even when fclose fails.
    if (std::fclose(f.stream) != 0) fail(f, errno);
    f.stream = nullptr;
    if (!f.error && stop && stop()) {
        ::unlink(f.temp.c_str());
        f.temp.clear();
        return kFileStopped;
    }
    if (!f.error && ::rename(f.temp.c_str(), f.target.c_str()) != 0) fail(f, errno);
    if (f.error) {
        ::unlink(f.temp.c_str());
        f.temp.clear();
        return file_error_code(f.error);
    }
    f.temp.clear();
    return kFileOk;
}

void file_replace_abandon(FileReplace& f)
{
    if (f.stream) {
        std::fclose(f.stream);
        f.stream = nullptr;
    }
    if (!f.temp.empty()) {
        ::unlink(f.temp.c_str());
        f.temp.clear();
    }
}

int file_replace_all(std::string_view target, const void* bytes, size_t count)
{
    FileReplace f;
    int rc = file_replace_open(f, target);
    if (rc != kFileOk) return rc;
    // The result can be ignored: a failed write stays in `f.error`, and commit then removes the
    // temporary and returns its code.
    file_replace_write(f, bytes, count);
    return file_replace_commit(f);
}
