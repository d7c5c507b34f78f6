// Work file .DMF: the image writer, the header check and the readers.
#include "work/dmf.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>

#include "platform/byteorder.h"
#include "platform/file_io.h"

namespace {

// Bytes per point of the body: the height, then one paint byte and four line bytes by mode.
uint64_t layer_bytes_per_point(int32_t layerMode)
{
    // The height's own four bytes are not counted here; dmf_parse_header adds them. The mode is
    // compared, not matched: 0 or less gives 0, 1 gives 1, and 2 or more, so also 5, gives 5.
    return uint64_t(layerMode > 0 ? 1 : 0) + uint64_t(layerMode > 1 ? 4 : 0);
}

// A height or origin that is not finite is read as 0 and the load goes on. Pitch and unit do not
// come through here: dmf_parse_header refuses the image for those.
float finite_or_zero(float v) { return std::isfinite(v) ? v : 0.0f; }
double finite_or_zero(double v) { return std::isfinite(v) ? v : 0.0; }

// A stored height value as the grid holds it: integers times the unit in float32. A value
// that is not finite (or a product with a huge unit that overflows) reads as 0.
float height_of(const uint8_t* p, float unit)
{
    // Unit 0 marks float32 heights, so it must never stand for a real unit; dmf_parse_header sees
    // to that. With unit 0.001 a stored 12345 reads as about 12.345.
    if (unit != 0.0f) return finite_or_zero(float(le_get_i32(p)) * unit);
    return finite_or_zero(le_get_f32(p));
}

// Writes the stored form of a height.
void put_height(uint8_t* p, float z, int intValues, float unit)
{
    // The float form stores z as it is, so a height that is not finite reaches the file and turns
    // into 0 only when height_of reads it back.
    if (intValues) le_put_i32(p, dmf_to_units(z, unit));
    else le_put_f32(p, z);
}

// The underside in units: trunc(baseZ / unit +- 0.5), limited to int32.
int32_t bottom_to_units(double baseZ, float unit)
{
    // This divides in double, where dmf_to_units multiplies by the reciprocal, and an infinite
    // quotient gives 0 here but the int32 limit there. For -12.3456 and unit 0.001: about
    // -12345.6, less 0.5 is -12346.1, cut to -12346.
    double r = baseZ / double(unit);
    r = baseZ > 0 ? r + 0.5 : r - 0.5;
    if (!std::isfinite(r)) return 0;
    r = std::trunc(std::clamp(r, double(INT32_MIN), double(INT32_MAX)));
    return int32_t(r);
}

} // namespace

int32_t dmf_layer_mode(const WorkGrid& grid, int saveLevel)
{
    // Levels above 3 count as 3 and those below 2 write heights alone. The value 5 passes both
    // tests of the readers, above 0 for paint and above 1 for lines.
    if (saveLevel >= 3) return grid.lines.empty() ? 1 : 5;
    return saveLevel == 2 ? 1 : 0;
}

int32_t dmf_to_units(float z, float unit)
{
    double r = double(z) * (1.0 / double(unit));
    // Zero takes the minus branch: -0.5 is cut to 0, so it needs no case of its own.
    r = z > 0 ? r + 0.5 : r - 0.5;
    // This has to come before the clamp, which passes NaN through, and converting NaN to an
    // integer is undefined. An infinity is left to the clamp and ends at the int32 limit.
    if (std::isnan(r)) return 0;
    r = std::trunc(std::clamp(r, double(INT32_MIN), double(INT32_MAX)));
    return int32_t(r);
}

namespace {

// Where the parts of an image lie.
struct DmfLayout {
    int32_t layerMode = 0, storage = 0;
    uint64_t points = 0;                // heights stored: one for a uniform block, else every point
    uint64_t heights = 0, paint = 0, lines = 0, trailer = 0, size = 0;  // offsets, and the length
};

// Each offset is the end of the section before it, so a layer that is not written has length 0 and
// shares its offset with the next. For 3 x 2 points of a shaped work in mode 5: heights at 156,
// paint at 180, lines at 186, trailer at 210, size 222.
DmfLayout layout_of(const WorkGrid& grid, int saveLevel)
{
    DmfLayout l;
    l.layerMode = dmf_layer_mode(grid, saveLevel);
    // With shape 1 only the first point of each layer is written and stands for all points, so
    // shape may be 1 only while the whole grid really is uniform.
    l.storage = grid.shape == 1 ? 1 : 0;
    l.points = l.storage == 1 ? 1 : uint64_t(grid.cellCount);
    l.heights = kDmfHeaderBytes;
    l.paint = l.heights + 4 * l.points;
    l.lines = l.paint + (l.layerMode > 0 ? l.points : 0);
    l.trailer = l.lines + (l.layerMode > 1 ? 4 * l.points : 0);
    l.size = l.trailer + kDmfTrailerBytes;
    return l;
}

// The part of the section [start, start + count) that lies in [lo, lo + out.size()), copied
// from `bytes` (a part of `count` bytes).
void bytes_in_range(uint64_t start, const uint8_t* bytes, uint64_t count, uint64_t lo, std::span<uint8_t> out)
{
    // Both limits are offsets in the image, made relative only for the copy. For the header [0,
    // 156) and a range [150, 170), a is 150 and b is 156, so six bytes go to the front of `out`.
    // Sections outside the range give a >= b and copy nothing.
    const uint64_t a = std::max(lo, start), b = std::min(lo + out.size(), start + count);
    if (a < b) std::memcpy(out.data() + (a - lo), bytes + (a - start), size_t(b - a));
}

// The same for a section of `count` 4-byte words that put(i, p) writes: whole words straight into
// `out`, the words cut by the range's ends through a scratch word.
template <class Put>
void words_in_range(uint64_t start, uint64_t count, uint64_t lo, std::span<uint8_t> out, Put&& put)
{
    const uint64_t hi = lo + out.size();
    const uint64_t a = std::max(lo, start), b = std::min(hi, start + 4 * count);
    if (a >= b) return;
    // The first word is rounded down and the end up, so that words cut by the range are included.
    // With start 156 and range [158, 170): first is 0 and end is 17 / 4 = 4; words 0 and 3 are
    // cut, 1 and 2 lie whole inside.
    const uint64_t first = (a - start) / 4, end = (b - start + 3) / 4;
    for (uint64_t i = first; i < end; ++i) {
        const uint64_t at = start + 4 * i;
        if (at >= lo && at + 4 <= hi) {
            put(i, out.data() + (at - lo));
        } else {
            // A cut word is made twice, once for each range that holds a part of it, and each
            // keeps its own bytes. Heights start at a multiple of 4, but line numbers follow the
            // paint bytes and can straddle two blocks of dmf_write.
            uint8_t word[4];
            put(i, word);
            bytes_in_range(at, word, 4, lo, out);
        }
    }
}

}  // namespace

int dmf_check_encode(const WorkGrid& grid, int saveLevel)
{
    const uint64_t n = grid.cellCount;
    const int32_t layerMode = dmf_layer_mode(grid, saveLevel);
    // The product is formed in 64 bits, so sizes that would wrap in 32 cannot match cellCount by
    // accident.
    if (grid.nx < kDmfMinPoints || grid.ny < kDmfMinPoints || uint64_t(grid.nx) * uint64_t(grid.ny) != n)
        return kDmfWriteError;
    // Every layer written must hold the points it is read from.
    if (!grid.heights || grid.heightsA.count() < n) return kDmfWriteError;
    // A uniform block is held to the full count as well, although only its first point would be
    // written.
    if (layerMode > 0 && (!grid.paint || grid.paintA.count() < n)) return kDmfWriteError;
    if (layerMode > 1 && grid.lines.count() < n) return kDmfWriteError;
    return kDmfOk;
}

uint64_t dmf_image_size(const WorkGrid& grid, int saveLevel) { return layout_of(grid, saveLevel).size; }

void dmf_encode_range(const WorkGrid& grid, const DmfState& state, int saveLevel, int intValues, uint64_t offset,
                      std::span<uint8_t> out)
{
    // The layout is worked out afresh in each call, so calls share nothing but the grid and the
    // state. Neither may change between the parts of one image, or the parts would not fit
    // together.
    const DmfLayout l = layout_of(grid, saveLevel);
    const float unit = state.dmf_unit;
    if (offset < kDmfHeaderBytes) {
        uint8_t h[kDmfHeaderBytes];
        std::memcpy(h, kDmfHeaderWord.data(), 16);
        // The third origin value is written as 0 because the underside travels in the trailer,
        // from which dmf_read_body sets the bottom.
        const double transform[12] = {1, 0, 0, 0, 1, 0, 0, 0, 1, grid.originX, grid.originY, 0.0};
        for (int k = 0; k < 12; ++k) le_put_f64(h + 16 + 8 * k, transform[k]);
        le_put_i32(h + 112, grid.nx);
        le_put_i32(h + 116, grid.ny);
        le_put_i32(h + 120, 2);
        le_put_f64(h + 124, grid.pitch);
        le_put_f64(h + 132, grid.pitch);
        // The float unit is widened without loss, so the reader's conversion back to float32 gives
        // the same unit. Writing 0 is what tells it that the heights are floats.
        le_put_f64(h + 140, intValues ? double(unit) : 0.0);
        le_put_i32(h + 148, l.layerMode);
        le_put_i32(h + 152, l.storage);
        bytes_in_range(0, h, kDmfHeaderBytes, offset, out);
    }
    const float* heights = grid.heights;
    words_in_range(l.heights, l.points, offset, out,
                   [&](uint64_t i, uint8_t* p) { put_height(p, heights[i], intValues, unit); });
    if (l.layerMode > 0) bytes_in_range(l.paint, grid.paint, l.points, offset, out);
    if (l.layerMode > 1) {
        const int32_t* lines = grid.lines.data();
        words_in_range(l.lines, l.points, offset, out, [&](uint64_t i, uint8_t* p) { le_put_i32(p, lines[i]); });
    }
    if (offset + out.size() > l.trailer) {
        uint8_t t[kDmfTrailerBytes];
        le_put_i32(t, 0);
        le_put_i32(t + 4, 1);
        // The underside must take the same form as the heights, since readers convert both with
        // height_of and the one unit from the header.
        if (intValues) le_put_i32(t + 8, bottom_to_units(grid.baseZ, unit));
        else le_put_f32(t + 8, float(grid.baseZ));
        bytes_in_range(l.trailer, t, kDmfTrailerBytes, offset, out);
    }
}

int dmf_encode(const WorkGrid& grid, const DmfState& state, int saveLevel, int intValues, std::vector<uint8_t>& out)
{
    // Emptied first, so that every failing return leaves `out` empty.
    out.clear();
    if (dmf_check_encode(grid, saveLevel) != kDmfOk) return kDmfWriteError;
    try {
        out.assign(size_t(dmf_image_size(grid, saveLevel)), 0);
    } catch (const std::bad_alloc&) {
        return kDmfNoResources;
    }
    dmf_encode_range(grid, state, saveLevel, intValues, 0, out);
    return kDmfOk;
}

int dmf_write(const WorkGrid& grid, const DmfState& state, int saveLevel, int intValues, std::string_view path,
              const std::function<bool()>& stop)
{
    if (dmf_check_encode(grid, saveLevel) != kDmfOk) return kDmfWriteError;
    const uint64_t size = dmf_image_size(grid, saveLevel);
    std::vector<uint8_t> block;
    try {
        // An image smaller than a block gets a buffer of its own size. The size is never 0, as
        // header and trailer are always counted, so the loop below always advances.
        block.resize(size_t(std::min<uint64_t>(size, kDmfWriteBlock)));
    } catch (const std::bad_alloc&) {
        return kDmfNoResources;
    }
    FileReplace file;
    const int opened = file_replace_open(file, path);
    if (opened != kFileOk) return opened == kFileNoResources ? kDmfNoResources : kDmfWriteError;
    for (uint64_t at = 0; at < size; at += block.size()) {
        if (stop && stop()) {
            file_replace_abandon(file);
            return kDmfStopped;
        }
        // The last part is shorter: 2,500,000 bytes go out as two parts of 1,048,576 and one of
        // 402,848.
        const std::span<uint8_t> part(block.data(), size_t(std::min<uint64_t>(block.size(), size - at)));
        dmf_encode_range(grid, state, saveLevel, intValues, at, part);
        // A failed write only ends the loop; the result is then taken from what
        // file_replace_commit returns.
        if (!file_replace_write(file, part.data(), part.size())) break;
    }
    const int written = file_replace_commit(file, stop);
    if (written == kFileOk) return kDmfOk;
    if (written == kFileStopped) return kDmfStopped;
    return written == kFileNoResources ? kDmfNoResources : kDmfWriteError;
}

int dmf_read_header(std::span<const uint8_t> bytes, DmfImage& out)
{
    const int rc = dmf_parse_header(bytes, out);
    // A longer image is accepted and its extra bytes are ignored. A shorter one is cleared again,
    // as dmf_parse_header has already filled `out` by now.
    if (rc == kDmfOk && uint64_t(bytes.size()) < out.size) {
        out = DmfImage{};
        return kDmfBroken;
    }
    return rc;
}

int dmf_parse_header(std::span<const uint8_t> bytes, DmfImage& out)
{
    // Reset before the first check and filled only after the last, so a refused header leaves an
    // empty image.
    out = DmfImage{};
    if (bytes.size() < kDmfHeaderBytes) return kDmfBroken;
    const uint8_t* p = bytes.data();
    DmfHeader h;
    std::memcpy(h.word.data(), p, 16);
    for (size_t k = 0; k < 12; ++k) h.transform[k] = le_get_f64(p + 16 + 8 * k);
    h.nx = le_get_i32(p + 112);
    h.ny = le_get_i32(p + 116);
    h.sizeWord = le_get_i32(p + 120);
    h.pitchFirst = le_get_f64(p + 124);
    h.pitch = le_get_f64(p + 132);
    h.unit = le_get_f64(p + 140);
    h.layerMode = le_get_i32(p + 148);
    h.storage = le_get_i32(p + 152);

    if (h.nx < kDmfMinPoints || h.ny < kDmfMinPoints) return kDmfBroken;
    // The finite test is needed beside the comparison, because NaN <= 0 is false.
    if (!std::isfinite(h.pitch) || h.pitch <= 0) return kDmfBroken;
    float unit = 0.0f;
    if (h.unit != 0.0) {
        unit = float(h.unit);
        // A tiny unit such as 1e-60 is not 0 as a double but becomes 0 as float32, and the
        // integers would then be read as floats.
        if (!std::isfinite(h.unit) || !std::isfinite(unit) || unit == 0.0f) return kDmfBroken;
    }

    // Both counts are below 2^31, so the product fits 64 bits; the bytes per point are at most
    // 9, and a count that large is refused before the multiplication could wrap.
    uint64_t cells = uint64_t(h.nx) * uint64_t(h.ny);
    uint64_t points = h.storage == 1 ? 1 : cells;
    if (points > (UINT64_MAX - kDmfHeaderBytes - kDmfTrailerBytes) / 9) return kDmfBroken;
    // This must agree with layout_of: 3 x 2 points in mode 5 give 156 + 6 * 9 + 12 = 222 there
    // too.
    uint64_t size = kDmfHeaderBytes + points * (4 + layer_bytes_per_point(h.layerMode)) + kDmfTrailerBytes;

    const auto& t = h.transform;
    // The writer's form has the translation in t9 to t11. A row-wise 3 x 4 matrix moving by (10,
    // 20, 5) has t[3] = 10, so it fails this test and its origin is taken from t[3], t[7] and
    // t[11].
    bool identity = t[0] == 1 && t[4] == 1 && t[8] == 1 && t[1] == 0 && t[2] == 0 && t[3] == 0 && t[5] == 0 &&
                    t[6] == 0 && t[7] == 0;
    // A rotated placement keeps only its translation, the last column of a 3 x 4 matrix.
    std::array<double, 3> origin = identity ? std::array<double, 3>{t[9], t[10], t[11]}
                                            : std::array<double, 3>{t[3], t[7], t[11]};
    for (double& v : origin) v = finite_or_zero(v);

    out.bytes = bytes;
    out.header = h;
    out.origin = origin;
    out.cells = cells;
    out.unit = unit;
    out.size = size;
    return kDmfOk;
}

void dmf_read_body(const DmfImage& image, WorkGrid& grid, DmfState& state)
{
    const DmfHeader& h = image.header;
    const size_t n = size_t(image.cells);
    // Set before the fills below, which all write through these two pointers.
    grid.heights = grid.heightsA.data();
    grid.paint = grid.paintA.data();

    grid.pitch = h.pitch;
    int32_t m = std::max(grid.nx, grid.ny);
    // One table serves both axes, so it runs to the longer one. Its entries are distances from the
    // origin: at pitch 0.5, entry 3 is 1.5.
    for (int32_t k = 0; k < m && size_t(k) < grid.coordTable.count(); ++k) grid.coordTable[size_t(k)] = k * grid.pitch;
    grid.cellArea = grid.pitch * grid.pitch;
    if (image.unit != 0.0f) {
        state.dmf_unit = image.unit;
        state.dmf_file_int = 1;
    } else {
        // dmf_unit is left alone here, so a later integer save still uses the unit known before
        // this file.
        state.dmf_file_int = 0;
    }
    // Any storage other than a uniform block is read point by point, so it is a shaped work.
    grid.shape = (grid.config.shareMode || h.storage != 1) ? 2 : 1;
    grid.topZ = -99999.0;
    // nx points span nx - 1 cells: 101 points at pitch 0.5 from origin 10 end at 60.
    grid.maxX = (grid.nx - 1) * grid.pitch + grid.originX;
    grid.maxY = (grid.ny - 1) * grid.pitch + grid.originY;

    const uint8_t* at = image.bytes.data() + kDmfHeaderBytes;
    const bool hasLines = !grid.lines.empty();
    if (h.storage == 1) {
        float z = height_of(at, image.unit);
        at += 4;
        std::fill_n(grid.heights, n, z);
        grid.topZ = z;
        uint8_t paint = 0;
        if (h.layerMode > 0) paint = *at++;
        std::fill_n(grid.paint, n, paint);
        int32_t line = 0;
        if (h.layerMode > 1) {
            // Read even when the grid keeps no line layer, because `at` must pass the value to
            // reach the trailer.
            line = le_get_i32(at);
            at += 4;
        }
        if (hasLines) std::fill_n(grid.lines.data(), n, line);
    } else {
        float top = -99999.0f;
        for (size_t i = 0; i < n; ++i, at += 4) {
            float z = height_of(at, image.unit);
            grid.heights[i] = z;
            top = std::max(top, z);
        }
        grid.topZ = top;
        if (h.layerMode > 0) {
            std::memcpy(grid.paint, at, n);
            at += n;
        } else {
            // A file without paint clears the layer, so that no earlier values stay in it.
            std::memset(grid.paint, 0, n);
        }
        if (h.layerMode > 1) {
            if (hasLines)
                for (size_t i = 0; i < n; ++i) grid.lines[i] = le_get_i32(at + 4 * i);
            at += 4 * n;
        } else if (hasLines) {
            std::memset(grid.lines.data(), 0, n * sizeof(int32_t));
        }
    }
    // The trailer: two words that are not used, then the underside.
    at += 8;
    // `at` is right only if every layer in the file was stepped over above, kept or not; it then
    // stands at image.size - 4, where dmf_trailer_bottom reads.
    double bottom = double(height_of(at, image.unit));
    grid.baseZ = bottom;
    // This replaces the provisional bottom that dmf_adopt took from the transform.
    grid.bottomZ = bottom;
    grid.blockMin[2] = bottom;
    grid.blockMax = {grid.maxX, grid.maxY, grid.topZ};
}

int dmf_read_heights(const DmfImage& image, DmfState& state, int32_t nx, int32_t ny, double& pitch,
                     std::span<float> out)
{
    const DmfHeader& h = image.header;
    // Tested before anything is set, so a return of 0 leaves `pitch`, `state` and `out` untouched.
    if (h.nx != nx || h.ny != ny || out.size() < image.cells) return 0;
    pitch = h.pitch;
    if (image.unit != 0.0f) {
        state.dmf_unit = image.unit;
        state.dmf_file_int = 1;
    } else {
        state.dmf_file_int = 0;
    }
    const uint8_t* at = image.bytes.data() + kDmfHeaderBytes;
    const size_t n = size_t(image.cells);
    if (h.storage == 1) std::fill_n(out.data(), n, height_of(at, image.unit));
    else
        for (size_t i = 0; i < n; ++i) out[i] = height_of(at + 4 * i, image.unit);
    return 1;
}

float dmf_stored_height(const DmfImage& image, uint64_t index)
{
    // A uniform block answers for any index with its one value. Otherwise the index is not checked
    // and must be below image.cells.
    if (image.header.storage == 1) index = 0;
    return height_of(image.bytes.data() + kDmfHeaderBytes + 4 * index, image.unit);
}

float dmf_trailer_bottom(const DmfImage& image)
{
    // Counted from the size the header promises, not from the end of the bytes, which may run on
    // past the trailer.
    return height_of(image.bytes.data() + image.size - 4, image.unit);
}

int dmf_adopt(const DmfImage& image, WorkGrid& grid, WorkState& work, DmfState& state, DisplayHost& display,
              DefineSettings& define)
{
    WorkSize size;
    // Asked before the grid is touched, which is what keeps the held work intact on refusal. From
    // the assignments below onwards the old placement is gone.
    if (work_check_size(grid, image.header.nx, image.header.ny, size) != 1) {
        work.refused = size;
        return kDmfNoResources;
    }

    grid.originX = image.origin[0];
    grid.originY = image.origin[1];
    grid.bottomZ = image.origin[2];
    grid.nx = size.nx;
    grid.ny = size.ny;
    grid.blockMin = image.origin;
    grid.cellCount = uint32_t(size.cells);
    grid.lastCol = grid.nx - 1;
    grid.lastRow = grid.ny - 1;
    // work_alloc_grids works on the sizes just set, so they must be in place first. Its failure
    // returns a plain 0, distinct from the kDmfNoResources of the size check.
    if (work_alloc_grids(grid, 0) != 1) return 0;

    dmf_read_body(image, grid, state);
    grid.allocated = 1;
    // Runs after dmf_read_body, so that it finds the heights, pitch and box of the new work.
    work_init_block(grid, work, display, define);
    grid.paintState = 0;
    return kDmfOk;
}

int dmf_load(const DmfImage& image, WorkGrid& grid, WorkState& work, DmfState& state, DisplayHost& display,
             DefineSettings& define, int bottomFilter, const UndoNcLink& nc)
{
    const int rc = dmf_adopt(image, grid, work, state, display, define);
    if (rc != kDmfOk) return rc;
    // Comes before the clamp, so the undo step is given the heights as they were read from the
    // file.
    work_save_undo(grid, nc);
    if (bottomFilter) work_clamp_min_z(grid);
    return kDmfOk;
}
