// PNG picture of the view: a rectangle of a drawing surface (normally the back buffer, so that
// windows lying over the main window do not appear) saved as a PNG file.
#pragma once
#include <cstdint>
#include <string>

#include "platform/raster.h"

// Copies the rectangle (x, y, width, height) of `source` and writes it as a PNG file, its first
// row the rectangle's top row. Parts of the rectangle outside the surface come out black.
// Returns 1 when the file was written completely, 0 otherwise.
int png_save_window(const std::string& path, const RasterSurface& source, int32_t x, int32_t y, int32_t width,
                    int32_t height);

// The quick snapshot: writes "tmp.png" into `folder`, or when that cannot be written the first
// of "tmp1.png" to "tmp9.png" that can. Returns 1 and the path written in `written`, or 0 when
// all ten fail (`written` is then empty).
int png_save_snapshot(const std::string& folder, const RasterSurface& source, int32_t x, int32_t y, int32_t width,
                      int32_t height, std::string& written);
