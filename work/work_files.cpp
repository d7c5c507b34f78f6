// Work files on disk: load, save, the same-grid check and their messages.
#include "work/work_files.h"

#include <sched.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <thread>

#include "core/lang.h"
#include "platform/byteorder.h"
#include "platform/compress.h"
#include "platform/paths.h"
#include "work/export.h"

namespace {

// Moves a work between the grid in memory and its files, and folds the result codes of the
// compressor, file, export and DMF layers into one set of kWorkFile codes, which the two report
// functions turn into messages. Loading reads the file whole, unpacks it when its first byte marks
// it compressed, checks the header, and only then hands the image to dmf_load. Saving picks a
// writer by kind; a .DMFZ name streams the encoded image through the compressor into a replacement
// file. DmfState keeps the answer about the codec between calls, and the same-grid check goes
// through the same reading path as a load.
int from_compress(int rc)
{
    switch (rc) {
    case kCompressOk: return kWorkFileOk;
    case kCompressNoService: return kWorkFileNoService;
    case kCompressNoMemory: return kWorkFileNoResources;
    default: return kWorkFileBroken;
    }
}

// Loading uses this mapping too: anything other than success or lack of resources becomes
// kWorkFileWriteError, which on that side means that the file does not read.
int from_file(int rc)
{
    if (rc == kFileOk) return kWorkFileOk;
    return rc == kFileNoResources ? kWorkFileNoResources : kWorkFileWriteError;
}

// The export codes are matched first and the rest fall through to from_file, so they must not
// share a number with the kFile codes.
int from_export(int rc)
{
    switch (rc) {
    case kExportStopped: return kWorkFileStopped;
    case kExportTooFewPoints: return kWorkFileTooFewPoints;
    case kExportPitchTooFine: return kWorkFilePitchTooFine;
    default: return from_file(rc);
    }
}

// Codes not translated here pass through as they are, so their numbers must mean the same in the
// kDmf and kWorkFile sets.
int from_dmf(int rc)
{
    if (rc == kDmfStopped) return kWorkFileStopped;
    if (rc == kDmfWriteError) return kWorkFileWriteError;
    return rc;
}

// The processors this process may run on.
unsigned usable_cores()
{
    cpu_set_t set;
    // Counts the affinity mask, not the machine: a process pinned to 2 of 16 processors gets 2. If
    // the mask cannot be read, hardware_concurrency is used, which may answer 0, hence the floor
    // of 1.
    if (sched_getaffinity(0, sizeof set, &set) == 0) return unsigned(std::max(1, CPU_COUNT(&set)));
    return std::max(1u, std::thread::hardware_concurrency());
}

// Writes the image of the current grid compressed, the blocks made and packed as they go.
int save_compressed(const WorkGrid& grid, const DmfState& state, const DmfSettings& dmf, std::string_view path,
                    const SaveControl& control)
{
    // Tested before the replacement file is opened, so a grid that cannot be encoded at this level
    // touches nothing on disk.
    if (dmf_check_encode(grid, dmf.dmf_save_level) != kDmfOk) return kWorkFileWriteError;
    CompressStream stream;
    stream.total = dmf_image_size(grid, dmf.dmf_save_level);
    // A positive count from the caller wins. Otherwise the count follows from the image size, the
    // block size, the processors and the free memory, where a missing memory probe counts as no
    // limit.
    stream.threads = control.threads > 0 ? control.threads
                                         : compress_threads_for(stream.total, stream.blockSize, usable_cores(),
                                                                grid.config.memoryAvailable ? grid.config.memoryAvailable()
                                                                                            : UINT64_MAX);
    // The image never exists whole: each call encodes just the asked byte range straight from the
    // grid, so the grid has to stay unchanged until compress_stream returns.
    stream.read = [&](uint64_t offset, std::span<uint8_t> out) {
        dmf_encode_range(grid, state, dmf.dmf_save_level, dmf.dmf_int_values, offset, out);
    };
    FileReplace file;
    const int opened = file_replace_open(file, path);
    if (opened != kFileOk) return from_file(opened);
    stream.write = [&](std::span<const uint8_t> bytes) { return file_replace_write(file, bytes.data(), bytes.size()); };
    // Remembers that the caller asked to stop. kCompressStopped alone does not say so, because it
    // also has to cover a write callback that returned false; the last two returns tell the cases
    // apart.
    bool stopped = false;
    stream.stop = [&] { return stopped = control.stop && control.stop(); };
    const int rc = compress_stream(stream);
    if (rc == kCompressOk) {
        // The commit gets the stop callback as well, so a request that comes after the last block
        // was packed can still abandon the save.
        const int committed = file_replace_commit(file, stream.stop);
        return committed == kFileStopped ? kWorkFileStopped : from_file(committed);
    }
    // Taken before the abandon ends the use of `file`, so that the cause of a failed write is
    // still known for the last return.
    const int error = file.error;
    file_replace_abandon(file);
    if (rc != kCompressStopped) return from_compress(rc);
    if (stopped) return kWorkFileStopped;
    return file_error_code(error) == kFileNoResources ? kWorkFileNoResources : kWorkFileWriteError;
}

} // namespace

int dmf_cab_available(DmfState& state)
{
    // A negative cab_state means not tested yet. Callers compare the result with 1, so any other
    // answer counts as no codec.
    if (state.cab_state < 0) state.cab_state = compress_available();
    return state.cab_state;
}

int dmf_is_compressed(std::string_view path)
{
    // The read's result is not tested: when nothing is read the zeroed buffer keeps 0 in its first
    // byte, which is not the compressed mark, and the answer is 0.
    uint8_t head[8] = {};
    file_read_head(path, head, sizeof head);
    return head[0] == kCompressFirstByte ? 1 : 0;
}

bool dmf_name_is_compressed(std::string_view path)
{
    return path_ext_is(path, ".DMFZ");
}

int dmf_compress_image(std::span<const uint8_t> image, std::vector<uint8_t>& out)
{
    return from_compress(compress_buffer(image, out));
}

int dmf_decompress_image(std::span<const uint8_t> file, uint64_t maxBytes, std::vector<uint8_t>& out)
{
    return from_compress(decompress_buffer(file, maxBytes, out));
}

int dmf_read_file(std::string_view path, DmfState& state, const WorkGrid& held, bool namedCompressed,
                  std::vector<uint8_t>& bytes, DmfImage& image, WorkSize* refused)
{
    // Both outputs are emptied first, so that an early return leaves no image referring to bytes
    // of an earlier read.
    bytes.clear();
    image = DmfImage{};
    // The image stays beside the held work until it is loaded: only the memory there is now
    // counts for it, not what the held work would give back.
    const uint64_t now = held.config.memoryAvailable ? held.config.memoryAvailable() : UINT64_MAX;
    const uint64_t limit = std::min({kDmfMaxImageBytes, held.config.memoryLimit, now});
    // The point counts are left 0 because the grid's size is not known at this stage; only the
    // bytes asked and the limit are told.
    auto too_big = [&](uint64_t asked) {
        if (refused) *refused = WorkSize{0, 0, 0, asked, limit};
        return kWorkFileNoResources;
    };
    std::vector<uint8_t> file;
    // A compressed file is smaller than its image; a plain one longer than any work is not read.
    int rc = file_read_all(path, limit, file);
    if (rc == kFileNoResources) {
        std::error_code ec;
        // The size is fetched only for the message. When it cannot be had, UINT64_MAX makes the
        // message say "more than a work can have" instead of a number.
        const uintmax_t size = std::filesystem::file_size(path_find_case_insensitive(path), ec);
        return too_big(ec ? UINT64_MAX : uint64_t(size));
    }
    if (rc != kFileOk) return from_file(rc);
    const bool compressed = dmf_image_is_compressed(file);
    if (compressed) {
        if (dmf_cab_available(state) != 1) return kWorkFileNoService;
        WorkSize work;
        // Runs on the first unpacked block. The header must ask for exactly the claimed total, and
        // that total is passed on as reserved memory, since the image is still held while dmf_load
        // builds the layers from it.
        const DecompressCheck check = [&](std::span<const uint8_t> first, uint64_t total) {
            DmfImage head;
            if (dmf_parse_header(first, head) != kDmfOk || head.size != total) return CompressFault::claim;
            if (work_check_size(held, head.header.nx, head.header.ny, work, total) != 1) return CompressFault::memory;
            return CompressFault::none;
        };
        CompressFault fault = CompressFault::none;
        rc = from_compress(decompress_buffer(file, limit, bytes, &fault, check));
        // A valid container that claims more than can be held is a work too big, not a broken file.
        if (fault == CompressFault::tooBig) return too_big(le_get_u64(file.data() + 8));
        // work.bytes stays 0 unless the check got as far as measuring the grid, so an unmeasured
        // refusal does not overwrite the caller's record with zeros.
        if (fault == CompressFault::memory && work.bytes != 0 && refused) *refused = work;
        if (rc != kWorkFileOk) return rc;
    } else {
        if (namedCompressed) return kWorkFileBroken;
        bytes = std::move(file);
    }
    // The header is parsed again on the full bytes, because the one parsed in the check was local
    // to it. On failure the image is dropped before the bytes it refers to.
    if (dmf_read_header(bytes, image) != kDmfOk || (compressed && image.size != bytes.size())) {
        image = DmfImage{};
        bytes.clear();
        return kWorkFileBroken;
    }
    return kWorkFileOk;
}

int work_load_dmf(std::string_view path, WorkGrid& grid, WorkState& work, DmfState& state, DisplayHost& display,
                  DefineSettings& define, const DmfSettings& dmf, const UndoNcLink& nc)
{
    std::vector<uint8_t> bytes;
    DmfImage image;
    // Cleared first, so that a failure for another reason is not reported with the sizes of an
    // earlier refusal.
    work.refused = WorkSize{};
    int rc = dmf_read_file(path, state, grid, dmf_name_is_compressed(path), bytes, image, &work.refused);
    if (rc != kWorkFileOk) return rc;
    // `bytes` has to outlive this call, since `image` only refers to it.
    rc = dmf_load(image, grid, work, state, display, define, dmf.bottom_filter, nc);
    if (rc == kDmfOk) return kWorkFileOk;
    return kWorkFileNoResources;
}

void work_report_load_result(MessageHost& host, int rc, const WorkSize* refused)
{
    switch (rc) {
    case kWorkFileOk: return;
    case kWorkFileNoService: host.message_box("Please run on Windows 8 or later.", "Compressed DMF?"); return;
    case kWorkFileBroken: host.message_box("Broken Data?", "Warning"); return;
    case kWorkFileNoResources:
        // A byte count of 0 marks a record that was never filled; the message without sizes is
        // used then.
        if (refused && refused->bytes != 0) work_report_memory_over(host, *refused);
        else work_report_memory_over(host);
        return;
    case kWorkFileDestroyed: host.message_box("Data Destroyed!", "Data error"); return;
    case kWorkFileNoTurn:
        host.message_box(ui_text("被切削材ファイルはX軸かY軸の回りにしか回転できません。",
                                 "A work file can be turned about X or Y only."),
                         "Rotary Method");
        return;
    case kWorkFileBadPitch:
        host.message_box(ui_text("被切削材の範囲またはピッチが正しくありません。", "The work box or its pitch is not valid."),
                         "Work Size");
        return;
    default: host.message_box("The file cannot be read.", "Warning"); return;
    }
}

uint64_t work_save_bytes(uint64_t nx, uint64_t ny)
{
    // The largest of the three and not their sum, because one save runs a single writer.
    return std::max({compress_thread_bytes(), export_memory_bytes(nx, ny), uint64_t(kDmfWriteBlock)});
}

int work_save_file(const WorkGrid& grid, DmfState& state, const DmfSettings& dmf, int kind,
                   std::string_view path, ColourRef workColour, const SaveControl& control)
{
    if (kind == kSaveVrmlPoints) return from_export(vrml_write_elevation_grid(grid, path, workColour, control.stop));
    // Relies on the facet kinds being consecutive numbers, 2 to 5; the points kind, 6, has been
    // taken out above.
    if (kind >= kSaveStlText && kind <= kSaveVrmlFacets)
        return from_export(stl_write_work(grid, kind, path, workColour, control.stop));
    if (kind != kSaveDmf) return kWorkFileWriteError;
    // Stands before the split by name, so plain and compressed files share the same minimum.
    if (grid.nx < kDmfMinPoints || grid.ny < kDmfMinPoints) return kWorkFileTooFewPoints;
    if (!dmf_name_is_compressed(path))
        return from_dmf(dmf_write(grid, state, dmf.dmf_save_level, dmf.dmf_int_values, path, control.stop));
    if (dmf_cab_available(state) != 1) return kWorkFileNoService;
    return save_compressed(grid, state, dmf, path, control);
}

void work_report_save_result(MessageHost& host, int rc, const WorkGrid* grid)
{
    const std::string size = grid ? std::to_string(grid->nx) + " x " + std::to_string(grid->ny) : std::string();
    switch (rc) {
    case kWorkFileOk:
    case kWorkFileStopped: return;
    case kWorkFileNoResources: host.message_box("Please close some applications and try again!", "Resource Over!"); return;
    case kWorkFileNoService: host.message_box("Please run on Windows 8 or later.", "Compress DMF?"); return;
    case kWorkFileTooFewPoints:
        // Without a grid the size is left out: a 1 x 50 work reads "only 1 x 50 points", an
        // unknown one "fewer points".
        host.message_box(ui_english() ? "The work has " + (size.empty() ? std::string("fewer") : "only " + size) +
                                            " points: a file of it needs at least 2 x 2."
                                      : "被切削材の点が" + (size.empty() ? std::string("少な") : size + "点しかな") +
                                            "いため保存できません（2 x 2点以上が必要です）。",
                         "Write Error");
        return;
    case kWorkFilePitchTooFine:
        host.message_box(ui_text("被切削材のピッチが細かすぎるため、この形式では隣の点と座標が同じになり保存できません。",
                                 "The work's pitch is too fine for this file format: neighbouring points would get "
                                 "the same coordinates."),
                         "Write Error");
        return;
    default: host.message_box("Write Error", "Disk Over?"); return;
    }
}

int dmf_same_grid(const WorkGrid& grid, const DmfImage& image)
{
    // The first difference found decides: an origin 0.002 off together with another nx gives 2,
    // not 3. Heights are not compared.
    if (std::fabs(grid.originX - image.origin[0]) > 0.001 || std::fabs(grid.originY - image.origin[1]) > 0.001)
        return 2;
    if (image.header.nx != grid.nx || image.header.ny != grid.ny) return 3;
    if (image.header.pitchFirst != grid.pitch) return 4;
    return 0;
}

int dmf_same_grid_check(const WorkGrid& grid, DmfState& state, std::string_view path)
{
    std::vector<uint8_t> bytes;
    DmfImage image;
    // Passing false for namedCompressed lets a plain file under a .DMFZ name be compared, where
    // work_load_dmf would refuse it. Every read failure, lack of memory included, comes back as 1.
    if (dmf_read_file(path, state, grid, false, bytes, image) != kWorkFileOk) return 1;
    return dmf_same_grid(grid, image);
}
