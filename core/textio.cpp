// Paths, output files and the log.
#include "core/textio.h"

#include <cerrno>
#include <fcntl.h>
#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>

#include "core/lang.h"
#include "platform/numtext.h"
#include "platform/paths.h"
#include "platform/textcode.h"

std::string txt_path_join(std::string_view folder, std::string_view name)
{
    if (folder.empty()) return std::string(name);
    std::string out(folder);
    if (!path_is_separator(out.back())) out += '/';
    out += name;
    return out;
}

std::string txt_resolve_file(const AppPaths& paths, std::string_view folder, std::string_view name)
{
    if (path_has_separator(name)) return path_absolute(name);
    // Something of the name that is no regular file is found too, so that its reader refuses
    // it by its own name instead of a file of that name being looked for elsewhere.
    auto found = [](const std::string& p) { return path_readable(p) || path_exists_not_regular(p); };
    std::string candidate = txt_path_join(folder, name);
    if (found(candidate)) return path_find_case_insensitive(candidate);
    candidate = txt_path_join(paths.currentDir, name);
    if (found(candidate)) return path_find_case_insensitive(candidate);
    return txt_path_join(paths.programDir, name);
}

namespace {

// Opens `path` for writing as a regular file. O_NOFOLLOW refuses a link in the file's place and
// O_NONBLOCK keeps a FIFO without a reader from blocking; the file is emptied only once it is
// known to be a regular file, so that nothing else is truncated. errno is ENOENT only when the
// folder is missing.
FILE* open_regular(const std::string& path, bool append)
{
    const int flags = O_WRONLY | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | (append ? O_APPEND : 0);
    const int fd = ::open(path.c_str(), flags, 0666);
    if (fd < 0) return nullptr;
    struct stat st{};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        errno = EINVAL;
        return nullptr;
    }
    const int fl = ::fcntl(fd, F_GETFL);
    if (fl < 0 || ::fcntl(fd, F_SETFL, fl & ~O_NONBLOCK) != 0 || (!append && ::ftruncate(fd, 0) != 0)) {
        ::close(fd);
        return nullptr;
    }
    FILE* f = ::fdopen(fd, append ? "a" : "w");
    if (!f) ::close(fd);
    return f;
}

}  // namespace

FILE* txt_open_output_file(bool append, std::string_view path, std::string_view folder, MessageHost* warn)
{
    std::string p = path_from_stored(path);
    FILE* f = open_regular(p, append);
    if (f) return f;
    if (errno == ENOENT && !folder.empty()) {
        std::string dir = path_from_stored(folder);
        if (::mkdir(dir.c_str(), 0777) == 0 || errno == EEXIST) {
            f = open_regular(p, append);
            if (f) return f;
        }
    }
    if (warn) warn->message_box(ui_text("書き込み保護されています", "Write protect"), p);
    return nullptr;
}

bool txt_write_output(FILE* f, std::string_view text)
{
    if (!f) return false;
    if (std::ferror(f)) return false;
    return std::fwrite(text.data(), 1, text.size(), f) == text.size() && !std::ferror(f);
}

bool txt_close_output_file(FILE*& f)
{
    if (!f) return true;
    const bool written = std::fflush(f) == 0 && !std::ferror(f);
    const bool closed = std::fclose(f) == 0;
    f = nullptr;
    return written && closed;
}

void txt_log_open(LogState& log, std::string_view logDir)
{
    txt_log_close(log);
    log.logPath = txt_path_join(logDir, "velmor.log");
    log.file = txt_open_output_file(true, log.logPath, logDir, nullptr);
}

std::string txt_log_head(const std::tm& t, std::string_view text)
{
    std::string head = num_format("%04d/%02d/%02d %02d:%02d:%02d", t.tm_year + 1900, t.tm_mon + 1, t.tm_mday,
                                  t.tm_hour, t.tm_min, t.tm_sec);
    head += "\xEF\xBC\x9A";  // full-width colon
    head += text;
    return head;
}

void txt_log_write(LogState& log, std::string_view text)
{
    if (!log.file) return;
    std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    txt_log_append(log, txt_log_head(local, text));
}

void txt_log_append(LogState& log, std::string_view text)
{
    if (!log.file) return;
    std::fwrite(text.data(), 1, text.size(), log.file);
}

void txt_log_close(LogState& log)
{
    if (log.file) std::fclose(log.file);
    log.file = nullptr;
}

bool cfg_resolve_shortcut(std::string& path)
{
    std::error_code ec;
    std::filesystem::path p(path_from_stored(path));
    if (!std::filesystem::is_symlink(p, ec)) return false;
    std::filesystem::path target = std::filesystem::read_symlink(p, ec);
    if (ec) return false;
    if (target.is_relative()) target = p.parent_path() / target;
    path = target.lexically_normal().string();
    return true;
}

int txt_long_path_name(std::string_view path, std::string& out, size_t outSize)
{
    std::string found = path_find_case_insensitive(path);
    struct stat st;
    if (::stat(found.c_str(), &st) != 0) return 0;
    if (found.size() + 1 > outSize) return 0;
    out = found;
    return 1;
}

size_t txt_strrchr_dbcs(std::string_view text, char c)
{
    if (text_is_utf8(text)) return text.rfind(c);
    size_t last = std::string_view::npos;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text_is_cp932_lead(uint8_t(text[i]))) {
            ++i;  // the trail byte may equal an ASCII character
            continue;
        }
        if (text[i] == c) last = i;
    }
    return last;
}

std::string txt_format_double(const char* format, double value)
{
    return num_format(format, value);
}

FILE* txt_fopen(std::string_view path, const char* mode)
{
    return path_fopen(path, mode);
}
