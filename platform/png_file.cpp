// PNG files written with libpng; library errors return through setjmp.
#include "platform/png_file.h"

#include <png.h>

#include <cerrno>
#include <csetjmp>
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/paths.h"

namespace {

// libpng reports through these instead of printing; an error goes back to the setjmp below.
void png_error_return(png_structp png, png_const_charp) { png_longjmp(png, 1); }
void png_warning_ignore(png_structp, png_const_charp) {}

// Writes the picture into an open stream. Returns 1 when libpng wrote every byte it was given.
// Nothing with a destructor lives in this frame, so the long jump skips no clean-up.
int write_stream(FILE* file, const uint8_t* const* rows, int32_t width, int32_t height)
{
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, png_error_return, png_warning_ignore);
    if (!png) return 0;
    png_infop info = png_create_info_struct(png);
    if (!info) {
        png_destroy_write_struct(&png, nullptr);
        return 0;
    }
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        return 0;
    }
    png_init_io(png, file);
    png_set_IHDR(png, info, png_uint_32(width), png_uint_32(height), 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    png_write_image(png, const_cast<png_bytepp>(reinterpret_cast<const png_byte* const*>(rows)));
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    return 1;
}

// Writes and closes; both must succeed.
int write_and_close(FILE* file, const uint8_t* const* rows, int32_t width, int32_t height)
{
    int ok = write_stream(file, rows, width, height);
    if (std::fflush(file) != 0) ok = 0;
    if (std::fclose(file) != 0) ok = 0;
    return ok;
}

// An existing regular file: the new picture goes into a private file in the same folder, which
// takes the old file's mode and is renamed over it once complete.
int replace_file(const std::string& path, const struct stat& old, const uint8_t* const* rows, int32_t width,
                 int32_t height)
{
    const int probe = ::open(path.c_str(), O_WRONLY | O_CLOEXEC);
    if (probe < 0) return 0;  // the picture may not be changed
    ::close(probe);
    const size_t slash = path.find_last_of('/');
    std::string temp = (slash == std::string::npos ? std::string() : path.substr(0, slash + 1)) + ".png-XXXXXX";
    const int fd = ::mkstemp(temp.data());
    if (fd < 0) return 0;
    ::fchmod(fd, old.st_mode & 07777);
    FILE* file = ::fdopen(fd, "wb");
    if (!file) {
        ::close(fd);
        ::unlink(temp.c_str());
        return 0;
    }
    if (!write_and_close(file, rows, width, height) || std::rename(temp.c_str(), path.c_str()) != 0) {
        ::unlink(temp.c_str());
        return 0;
    }
    return 1;
}

} // namespace

int png_write_rgb(const std::string& path, const uint8_t* const* rows, int32_t width, int32_t height)
{
    if (!rows || width < 1 || height < 1 || width > (INT32_MAX - 1) / 3) return 0;
    for (int32_t y = 0; y < height; ++y)
        if (!rows[y]) return 0;
    const std::string p = path_from_stored(path);
    if (p.empty()) return 0;

    struct stat st;
    if (::stat(p.c_str(), &st) == 0 && S_ISREG(st.st_mode)) return replace_file(p, st, rows, width, height);

    // A new file, or a device: written in place.
    const bool existed = ::access(p.c_str(), F_OK) == 0;
    FILE* file = path_fopen(p, "wb");
    if (!file) return 0;
    const int ok = write_and_close(file, rows, width, height);
    if (!ok && !existed) ::unlink(p.c_str());
    return ok;
}
