// Reading a PNG file back through libpng, for tests.
#pragma once
#include <png.h>

#include <cstdint>
#include <string>
#include <vector>

struct PngPicture {
    int32_t width = 0, height = 0;
    std::vector<uint8_t> rgb;  // width * 3 bytes a row, top row first
    uint8_t bitDepth = 0, colourType = 0, interlace = 0;
};

// Reads the file as 8-bit RGB; false when libpng cannot read it.
inline bool read_png(const std::string& path, PngPicture& out)
{
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, path.c_str())) return false;
    image.format = PNG_FORMAT_RGB;
    out.rgb.assign(PNG_IMAGE_SIZE(image), 0);
    if (!png_image_finish_read(&image, nullptr, out.rgb.data(), 0, nullptr)) {
        png_image_free(&image);
        return false;
    }
    out.width = int32_t(image.width);
    out.height = int32_t(image.height);
    // The header as written: bit depth, colour type and interlacing follow the 8-byte
    // signature, the chunk length and type, the width and the height.
    if (FILE* f = std::fopen(path.c_str(), "rb")) {
        uint8_t head[29] = {};
        if (std::fread(head, 1, sizeof head, f) == sizeof head) {
            out.bitDepth = head[24];
            out.colourType = head[25];
            out.interlace = head[28];
        }
        std::fclose(f);
    }
    return true;
}
