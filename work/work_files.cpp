// Work files on disk: load, save, the same-grid check and their messages.
#include "work/work_files.h"

#include <algorithm>
#include <cmath>
#include <filesystem>

#include "core/lang.h"
#include "platform/byteorder.h"
#include "platform/compress.h"
#include "platform/paths.h"
#include "work/export.h"

namespace {

int from_compress(int rc)
{
    switch (rc) {
    case kCompressOk: return kWorkFileOk;
    case kCompressNoService: return kWorkFileNoService;
    case kCompressNoMemory: return kWorkFileNoResources;
    default: return kWorkFileBroken;
    }
}

int from_file(int rc)
{
    if (rc == kFileOk) return kWorkFileOk;
    return rc == kFileNoResources ? kWorkFileNoResources : kWorkFileWriteError;
}

} // namespace

int dmf_cab_available(DmfState& state)
{
    if (state.cab_state < 0) state.cab_state = compress_available();
    return state.cab_state;
}

int dmf_is_compressed(std::string_view path)
{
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
    bytes.clear();
    image = DmfImage{};
    // The image stays beside the held work until it is loaded: only the memory there is now
    // counts for it, not what the held work would give back.
    const uint64_t now = held.config.memoryAvailable ? held.config.memoryAvailable() : UINT64_MAX;
    const uint64_t limit = std::min({kDmfMaxImageBytes, held.config.memoryLimit, now});
    auto too_big = [&](uint64_t asked) {
        if (refused) *refused = WorkSize{0, 0, 0, asked, limit};
        return kWorkFileNoResources;
    };
    std::vector<uint8_t> file;
    // A compressed file is smaller than its image; a plain one longer than any work is not read.
    int rc = file_read_all(path, limit, file);
    if (rc == kFileNoResources) {
        std::error_code ec;
        const uintmax_t size = std::filesystem::file_size(path_find_case_insensitive(path), ec);
        return too_big(ec ? UINT64_MAX : uint64_t(size));
    }
    if (rc != kFileOk) return from_file(rc);
    const bool compressed = dmf_image_is_compressed(file);
    if (compressed) {
        if (dmf_cab_available(state) != 1) return kWorkFileNoService;
        WorkSize work;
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
        if (fault == CompressFault::memory && work.bytes != 0 && refused) *refused = work;
        if (rc != kWorkFileOk) return rc;
    } else {
        if (namedCompressed) return kWorkFileBroken;
        bytes = std::move(file);
    }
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
    work.refused = WorkSize{};
    int rc = dmf_read_file(path, state, grid, dmf_name_is_compressed(path), bytes, image, &work.refused);
    if (rc != kWorkFileOk) return rc;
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

int work_save_file(const WorkGrid& grid, DmfState& state, const DmfSettings& dmf, int kind,
                   std::string_view path, ColourRef workColour)
{
    if (kind == kSaveVrmlPoints) return from_file(vrml_write_elevation_grid(grid, path, workColour));
    if (kind >= kSaveStlText && kind <= kSaveVrmlFacets) return from_file(stl_write_work(grid, kind, path, workColour));
    if (kind != kSaveDmf) return kWorkFileWriteError;
    if (!dmf_name_is_compressed(path)) return dmf_write(grid, state, dmf.dmf_save_level, dmf.dmf_int_values, path);

    if (dmf_cab_available(state) != 1) return kWorkFileNoService;
    std::vector<uint8_t> image, packed;
    int rc = dmf_encode(grid, state, dmf.dmf_save_level, dmf.dmf_int_values, image);
    if (rc != kDmfOk) return rc;
    rc = dmf_compress_image(image, packed);
    if (rc != kWorkFileOk) return rc;
    image.clear();
    image.shrink_to_fit();
    return from_file(file_replace_all(path, packed.data(), packed.size()));
}

void work_report_save_result(MessageHost& host, int rc)
{
    switch (rc) {
    case kWorkFileOk: return;
    case kWorkFileNoResources: host.message_box("Please close some applications and try again!", "Resource Over!"); return;
    case kWorkFileNoService: host.message_box("Please run on Windows 8 or later.", "Compress DMF?"); return;
    default: host.message_box("Write Error", "Disk Over?"); return;
    }
}

int dmf_same_grid(const WorkGrid& grid, const DmfImage& image)
{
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
    if (dmf_read_file(path, state, grid, false, bytes, image) != kWorkFileOk) return 1;
    return dmf_same_grid(grid, image);
}
