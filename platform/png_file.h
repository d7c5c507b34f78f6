// PNG files: an 8-bit RGB picture written with libpng.
#pragma once
#include <cstdint>
#include <string>

// Writes `height` rows, each `width` pixels of red, green and blue bytes, top row first, as a
// PNG file. Returns 1 when the whole file was written and closed; 0 when the file could not be
// opened, the sizes or rows are unusable, or writing failed. An existing file is replaced only
// by a complete picture: it is written beside it and renamed over it, and it must itself be
// writable; a symbolic link stays a link and the file it names is replaced. A device or a folder
// is not written. A failed write leaves no partial file behind.
int png_write_rgb(const std::string& path, const uint8_t* const* rows, int32_t width, int32_t height);
