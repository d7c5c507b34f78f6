// PNG picture of the view.
#include "links/png_picture.h"

#include <new>
#include <vector>

#include "platform/paths.h"
#include "platform/png_file.h"

// Saves a rectangle of a drawing surface as an RGB picture. png_save_window copies it onto a black
// surface of its own, repacks the pixels into three-byte groups and passes row pointers to the
// writer. png_save_snapshot calls it with one name after another until a write succeeds.
int png_save_window(const std::string& path, const RasterSurface& source, int32_t x, int32_t y, int32_t width,
                    int32_t height)
{
    RasterSurface copy;
    if (raster_create(copy, width, height, raster_rgb(0, 0, 0)) != 1) return 0;
    RasterDC dc;
    raster_dc_init(dc, copy);
    raster_blit(dc, 0, 0, width, height, source, x, y);

    std::vector<uint8_t> bytes;
    std::vector<const uint8_t*> rows;
    try {
        // Widened to size_t before multiplying, so a large picture does not overflow 32 bits. Both
        // buffers reach full size here, which keeps the row pointers valid.
        bytes.resize(size_t(width) * 3 * size_t(height));
        rows.resize(size_t(height));
    } catch (const std::bad_alloc&) {
        return 0;
    }
    for (int32_t row = 0; row < height; ++row) {
        const RasterPixel* in = copy.row(row);
        uint8_t* out = bytes.data() + size_t(row) * size_t(width) * 3;
        for (int32_t col = 0; col < width; ++col) {
            out[3 * col + 0] = uint8_t(raster_red(in[col]));
            out[3 * col + 1] = uint8_t(raster_green(in[col]));
            out[3 * col + 2] = uint8_t(raster_blue(in[col]));
        }
        rows[size_t(row)] = out;
    }
    return png_write_rgb(path, rows.data(), width, height) ? 1 : 0;
}

int png_save_snapshot(const std::string& folder, const RasterSurface& source, int32_t x, int32_t y, int32_t width,
                      int32_t height, std::string& written)
{
    written.clear();
    std::string dir = path_from_stored(folder);
    // An empty folder gets no slash, which would otherwise turn the name into one under the root.
    if (!dir.empty() && dir.back() != '/') dir += '/';
    for (int k = 0; k <= 9; ++k) {
        const std::string name = k == 0 ? std::string("tmp.png") : "tmp" + std::to_string(k) + ".png";
        if (png_save_window(dir + name, source, x, y, width, height)) {
            written = dir + name;
            return 1;
        }
    }
    return 0;
}
