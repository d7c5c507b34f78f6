// PNG files written with libpng; library errors return through setjmp.
#include "platform/png_file.h"

#include <png.h>

#include <cerrno>
#include <csetjmp>
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/file_io.h"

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

} // namespace

int png_write_rgb(const std::string& path, const uint8_t* const* rows, int32_t width, int32_t height)
{
    if (!rows || width < 1 || height < 1 || width > (INT32_MAX - 1) / 3) return 0;
    for (int32_t y = 0; y < height; ++y)
        if (!rows[y]) return 0;
    // Written beside the picture it replaces, or through a symbolic link beside the file the link
    // names; a device or a folder is never written.
    FileReplace f;
    if (file_replace_open(f, path) != kFileOk) return 0;
    // An existing picture that may not be changed stays as it is (the snapshot then takes the
    // next name).
    if (::access(f.target.c_str(), F_OK) == 0) {
        const int probe = ::open(f.target.c_str(), O_WRONLY | O_CLOEXEC | O_NOFOLLOW);
        if (probe < 0) {
            file_replace_abandon(f);
            return 0;
        }
        ::close(probe);
    }
    if (!write_stream(f.stream, rows, width, height)) {
        file_replace_abandon(f);
        return 0;
    }
    return file_replace_commit(f) == kFileOk ? 1 : 0;
}
