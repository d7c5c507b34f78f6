// The work-model modules on the held work; see plugin_work.h.
#include "app/plugins/plugin_work.h"

#include <sys/stat.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <vector>

#include "app/shell/app.h"
#include "app/base/batch.h"
#include "app/dialogs/work_commands.h"
#include "app/dialogs/work_define.h"
#include "app/dialogs/work_edit.h"
#include "core/lang.h"
#include "platform/file_io.h"
#include "work/work_files.h"
#include "work/work_load.h"
#include "work/work_model.h"
#include "work/work_pitch.h"

namespace {

// Clamping the slot lets this return a reference for any number: slot 5 gives slot 2's module,
// slot -1 gives slot 0's. A caller for whom a wrong slot must fail has to test the range itself,
// as the save and load functions below do.
const PluginModule& slot_module(const App& app, PluginFamilyId family, int32_t slot)
{
    return app.plugins.family[size_t(family)].slot[size_t(std::clamp(slot, 0, 2))].module;
}

// A basic model counts as held only while its layer has exactly as many cells as the work. One
// left over from a grid with another number of points is treated as none.
bool basic_model_held(const WorkGrid& w) { return !w.basic.empty() && uint32_t(w.basicCapCells) == w.cellCount; }

// The basic model for a module that asks for it: the one named is loaded onto the work (which
// enables the difference painting), then the module is handed the grid held, or null.
template <class Fn>
void hand_basic_model(App& app, Fn fn)
{
    // The menu is refreshed only when the load answers 1. An empty path skips the load, so a model
    // already on the work is still handed over below.
    if (!app.settings.dmf.basic_model_path.empty() && app_basic_model(app) == 1) app.subsystems.app_update_menu(app);
    WorkGrid& w = app.work;
    // The module gets null when nothing fits. Nothing is returned from here, so callers test
    // basic_model_held again before they go on.
    fn(basic_model_held(w) ? w.basic.data() : nullptr);
}

// The callers end the command after this message and record the failed step themselves.
void report_no_basic_model(App& app) { app.messages.message_box("Please select!", "Basic Model"); }

// What a modifier may change of the work, and everything it is handed, before the call.
struct WorkBefore {
    int32_t nx, ny;
    double pitch, originX, originY, maxX, maxY, topZ, bottomZ;
    int32_t shape, paintState;
    // Full copies of the three layers, because the module writes straight into the work's own.
    // `lines` stays empty when the work keeps no line layer.
    std::vector<float> heights;
    std::vector<uint8_t> paint;
    std::vector<int32_t> lines;
};

// Must run before the module call, while cellCount still matches nx and ny. The number of heights
// copied here later serves as the old cell count, both for the restore and as the upper limit for
// the answer.
WorkBefore keep_work(const WorkGrid& w)
{
    WorkBefore b{w.nx,   w.ny,     w.pitch, w.originX, w.originY, w.maxX, w.maxY, w.topZ, w.bottomZ,
                 w.shape, w.paintState, {},  {},        {}};
    b.heights.assign(w.heights, w.heights + w.cellCount);
    b.paint.assign(w.paint, w.paint + w.cellCount);
    if (!w.lines.empty()) b.lines.assign(w.lines.data(), w.lines.data() + w.cellCount);
    return b;
}

// Puts the kept work back after a refused answer. The layers are overwritten in place, so this
// relies on their storage not having been exchanged since keep_work.
void restore_work(WorkGrid& w, const WorkBefore& b)
{
    w.nx = b.nx;
    w.ny = b.ny;
    // lastCol, lastRow, cellCount and cellArea are not among the kept values; they are derived
    // again so that they agree with the restored grid.
    w.lastCol = b.nx - 1;
    w.lastRow = b.ny - 1;
    w.cellCount = uint32_t(b.heights.size());
    w.pitch = b.pitch;
    w.cellArea = b.pitch * b.pitch;
    w.originX = b.originX;
    w.originY = b.originY;
    w.maxX = b.maxX;
    w.maxY = b.maxY;
    w.topZ = b.topZ;
    w.bottomZ = b.bottomZ;
    w.shape = b.shape;
    w.paintState = b.paintState;
    std::copy(b.heights.begin(), b.heights.end(), w.heights);
    std::copy(b.paint.begin(), b.paint.end(), w.paint);
    if (!b.lines.empty()) std::copy(b.lines.begin(), b.lines.end(), w.lines.data());
}

bool finite_all(std::initializer_list<double> values)
{
    return std::all_of(values.begin(), values.end(), [](double v) { return std::isfinite(v); });
}

// Whether the grid a modifier answered can be taken: a size the layers hold with no more points
// than the work had, a finite positive pitch, finite corners and finite heights.
bool answer_sound(const WorkGrid& w, uint32_t cellsBefore, int32_t nx, int32_t ny, double pitch,
                  const std::array<double, 3>& maxCorner, const std::array<double, 3>& origin)
{
    // The order matters: sides below 2 go first, so no negative number reaches the unsigned casts,
    // and the product is taken in 64 bits, since 70000 x 70000 would wrap in 32. The height scan
    // at the end reads nx * ny values and may only run once this line has passed.
    if (nx < 2 || ny < 2 || uint64_t(nx) * uint64_t(ny) > cellsBefore || !work_layers_fit(w, nx, ny)) return false;
    if (!(std::isfinite(pitch) && pitch > 0)) return false;
    if (!finite_all({maxCorner[0], maxCorner[1], maxCorner[2], origin[0], origin[1], origin[2]})) return false;
    const size_t n = size_t(nx) * size_t(ny);
    return std::all_of(w.heights, w.heights + n, [](float h) { return std::isfinite(h); });
}

}  // namespace

// Returns 1 only when the module's answer was taken over. No work, no entry, a declined parameter
// step, a missing basic model or an invalid answer all give 0; the last two also mark the step as
// failed for batch mode.
int app_mod_plugin_run(App& app, int32_t slot)
{
    if (!app_needs_work(app, "被切削材プラグイン", "a work-modifier module")) return 0;
    const PluginModule& m = slot_module(app, kPlugMod, slot);
    auto modwork = m.get<VLMODMODWORK_fn>(kModModWork);
    if (!modwork) return 0;
    // Starts at 1, so a module without a PARAMETER entry, or one that leaves the value alone, goes
    // on. Only 0 stops the run, and it does so before the undo copy is made.
    int32_t ok = 1;
    if (auto fn = m.get<VLMODPARAMETER_fn>(kModParameter)) fn(&ok);
    if (ok == 0) return 0;
    auto basic = m.get<VLMODGETBASICMODEL_fn>(kModGetBasicModel);
    if (basic) hand_basic_model(app, basic);

    WorkGrid& w = app.work;
    if (!app_batch(app)) app.platform.set_cursor(CursorShape::Wait);
    work_save_undo(w, app_undo_link(app));
    // A module that asks for a basic model cannot run without one; it was handed null in that
    // case, so the call to modwork must not be reached.
    if (basic && !basic_model_held(w)) {
        report_no_basic_model(app);
        app_step_failed(app, kBatchExitInput);
        app.subsystems.view_restore_cursor(app);
        return 0;
    }

    // The module works on the work's own layers; what it had before comes back if its answer
    // cannot be taken.
    const WorkBefore before = keep_work(w);
    // Corners, pitch and counts go out as local copies. The work keeps its old values until the
    // answer is accepted, and the comparison that decides about the basic model needs them.
    std::array<double, 3> maxCorner{w.maxX, w.maxY, w.topZ}, origin{w.originX, w.originY, w.bottomZ};
    double pitch = w.pitch;
    int32_t nx = w.nx, ny = w.ny;
    ok = 1;
    modwork(maxCorner.data(), origin.data(), &pitch, &nx, &ny, w.heights, w.paint,
            w.lines.empty() ? nullptr : w.lines.data(), &ok);
    if (!answer_sound(w, uint32_t(before.heights.size()), nx, ny, pitch, maxCorner, origin)) {
        restore_work(w, before);
        app.messages.message_box(ui_text("被切削材プラグインの結果が正しくないため、被切削材を元に戻しました。",
                                         "The work-modifier module returned an invalid work; the work was restored."),
                                 m.file);
        app_step_failed(app, kBatchExitWork);
        app.subsystems.view_restore_cursor(app);
        return 0;
    }
    // A basic model laid onto the old grid no longer fits a grid that moved or changed its
    // points: its file is laid onto the new one when a command needs it.
    if (nx != w.nx || ny != w.ny || pitch != w.pitch || origin[0] != w.originX || origin[1] != w.originY)
        work_free_basic_model(w);
    // Assigned only after the comparison above, which would otherwise find no difference and keep
    // a basic model that no longer fits.
    w.nx = nx;
    w.ny = ny;
    w.pitch = pitch;
    w.originX = origin[0];
    w.originY = origin[1];
    // The far corner follows the grid, so that it cannot disagree with the points.
    w.maxX = w.originX + double(nx - 1) * pitch;
    // With origin 0, 101 points and pitch 0.5 the far corner is 100 * 0.5 = 50, whatever corner
    // the module answered.
    w.maxY = w.originY + double(ny - 1) * pitch;
    app_work_refresh_after_resize(app);
    app.subsystems.view_restore_cursor(app);
    return 1;
}

// The filter list shows loaded modules only, without gaps, while a save kind has a fixed number
// per slot. With slots 0 and 2 loaded, filter kSaveVrmlPoints + 2 is the second one shown, slot 2,
// and so becomes kind kSaveVrmlPoints + 3.
int32_t app_plug_save_kind_of_filter(const App& app, int32_t filter)
{
    if (filter <= kSaveVrmlPoints) return filter;
    int32_t shown = kSaveVrmlPoints;
    for (int32_t i = 0; i < 3; ++i)
        if (slot_module(app, kPlugSave, i).loaded() && ++shown == filter) return kSaveVrmlPoints + 1 + i;
    // A number beyond the last loaded module comes back unchanged.
    return filter;
}

std::string app_plug_save_extension(const App& app, int32_t slot)
{
    if (slot < 0 || slot > 2 || !slot_module(app, kPlugSave, slot).loaded()) return {};
    const std::string dotted = plug_dotted_endings(app.plugins.family[kPlugSave].slot[size_t(slot)].endings);
    // The first ending of the list is the default one. Without a semicolon find returns npos, and
    // the whole text is the ending.
    return dotted.substr(0, dotted.find(';'));
}

// Returns 1 when the file was written, 0 when nothing was saved because the module declined or no
// basic model was held, and -1 after a reported failure.
int app_save_through_plugin(App& app, int32_t slot, const std::string& path)
{
    const PluginModule& m = slot_module(app, kPlugSave, slot);
    // The range is tested here because slot_module clamps: an unknown slot would otherwise save
    // through slot 0 or 2.
    auto savework = slot >= 0 && slot <= 2 ? m.get<VLSAVESAVEWORK_fn>(kSaveSaveWork) : nullptr;
    if (!savework) {
        app.messages.message_box(ui_text("この保存形式のプラグインは読み込まれていません。",
                                         "No work-writer module is loaded for this save kind."),
                                 "Write Error");
        app_step_failed(app, kBatchExitUnavailable);
        return -1;
    }
    int32_t ok = 1;
    if (auto fn = m.get<VLSAVEPARAMETER_fn>(kSaveParameter)) fn(&ok);
    if (ok == 0) {
        // The module declined; an unattended save that wrote nothing has failed.
        if (app_batch(app)) {
            app.messages.log_entry(path + ui_text(" - 保存プラグインが保存しませんでした", " - The work-writer module saved nothing."));
            app_step_failed(app, kBatchExitSave);
        }
        return 0;
    }
    WorkGrid& w = app.work;
    if (auto basic = m.get<VLSAVEGETBASICMODEL_fn>(kSaveGetBasicModel)) {
        hand_basic_model(app, basic);
        if (!basic_model_held(w)) {
            // In batch mode the message is a log line: nothing saved must not pass for done.
            report_no_basic_model(app);
            app_step_failed(app, kBatchExitSave);
            return 0;
        }
    }
    if (auto fn = m.get<VLSAVEGETSAVELEVEL_fn>(kSaveGetSaveLevel)) {
        // The entry takes an address, so it gets that of a local copy and not of the setting
        // itself.
        const int32_t level = app.settings.dmf.dmf_save_level;
        fn(&level);
    }

    // The module writes a new file beside the target, which replaces it only once written.
    FileReplace file;
    // From here rc carries the outcome of opening, writing and committing, and the one report at
    // the end covers all three.
    int rc = file_replace_open(file, path);
    if (rc == kFileOk) {
        const std::array<double, 3> maxCorner{w.maxX, w.maxY, w.topZ}, origin{w.originX, w.originY, w.bottomZ};
        const double pitch = w.pitch;
        const int32_t nx = w.nx, ny = w.ny;
        app.platform.set_cursor(CursorShape::Wait);
        savework(file.temp.c_str(), maxCorner.data(), origin.data(), &pitch, &nx, &ny, w.heights, w.paint,
                 w.lines.empty() ? nullptr : w.lines.data());
        app.subsystems.view_restore_cursor(app);
        // Success is judged by the file alone: the temporary must exist, be a regular file and
        // hold at least one byte. Otherwise it is abandoned and the target is not replaced.
        struct stat st{};
        const bool written = ::stat(file.temp.c_str(), &st) == 0 && S_ISREG(st.st_mode) && st.st_size > 0;
        if (written) {
            rc = file_replace_commit(file);
        } else {
            file_replace_abandon(file);
            rc = kFileFailed;
        }
    }
    if (rc == kFileOk) return 1;
    // Only a lack of resources has a message of its own; every other failure is shown as a write
    // error.
    work_report_save_result(app.messages, rc == kFileNoResources ? kWorkFileNoResources : kWorkFileWriteError);
    app_step_failed(app, kBatchExitSave);
    return -1;
}

// ---- work readers ----

namespace {

// The extent a reader module reports. A pitch of 0 means that the module leaves the pitch to the
// caller, which must replace it before side_points divides by it.
struct ReaderSize {
    std::array<double, 3> max{}, min{};
    double pitch = 0;
};

// GETWORKSIZE with pitch 0 entering; false for an answer that cannot size a grid (reported
// unless the module ended the load with a negative pitch, `declined`).
bool reader_size(App& app, const PluginModule& m, const std::string& path, ReaderSize& s, bool& declined,
                 const char* caption)
{
    declined = false;
    s.pitch = 0;
    m.get<VLLOADGETWORKSIZE_fn>(kLoadGetWorkSize)(path.c_str(), s.max.data(), s.min.data(), &s.pitch);
    // The finite test comes first, so that minus infinity counts as an invalid answer with a
    // message and not as a silent decline.
    if (std::isfinite(s.pitch) && s.pitch < 0) {
        declined = true;
        return false;
    }
    // X and Y need a real extent, but Z may be flat. A pitch of 0 passes here.
    const bool sound = finite_all({s.pitch, s.max[0], s.max[1], s.max[2], s.min[0], s.min[1], s.min[2]}) &&
                       s.max[0] > s.min[0] && s.max[1] > s.min[1] && s.max[2] >= s.min[2];
    if (!sound)
        app.messages.message_box(ui_text("被切削材読み込みプラグインの大きさが正しくありません。",
                                         "The work-reader module returned an invalid work size."),
                                 caption);
    return sound;
}

// Points per side: max(2, trunc(extent / pitch + 1.5)); 0 when beyond any grid.
int32_t side_points(double extent, double pitch)
{
    // The 1.5 is one for the fence post and a half for rounding. Extent 100 at pitch 0.5 gives 201
    // points; extent 10 at pitch 3 gives trunc(4.83) = 4.
    const double n = std::trunc(extent / pitch + 1.5);
    // Written as a negation so that NaN gives 0 as well, and placed before the cast, which is
    // undefined for a value outside int32_t.
    if (!(n < double(INT32_MAX))) return 0;
    return std::max<int32_t>(2, int32_t(n));
}

void report_bad_load(App& app, const char* caption)
{
    app.messages.message_box(ui_text("被切削材読み込みプラグインの結果が正しくないため、読み込みませんでした。",
                                     "The work-reader module returned an invalid work; nothing was loaded."),
                             caption);
}

// LOADWORK into nx x ny points; false (reported) when the module answered more points than it
// was given, a side below 2, a pitch that is not finite and positive, or heights that are not
// finite. `nx`, `ny` and `pitch` become what it answered.
bool reader_fill(App& app, const PluginModule& m, const std::string& path, double& pitch, int32_t& nx, int32_t& ny,
                 float* heights, uint8_t* paint, int32_t* lines, const char* caption)
{
    // Taken before the call, because the module overwrites nx and ny. The buffers must hold this
    // many points.
    const uint64_t given = uint64_t(nx) * uint64_t(ny);
    m.get<VLLOADLOADWORK_fn>(kLoadLoadWork)(path.c_str(), &pitch, &nx, &ny, heights, paint, lines);
    // The heights come last: only once the answered count is known to lie within the buffer may
    // they be read.
    const bool sound = nx >= 2 && ny >= 2 && uint64_t(nx) * uint64_t(ny) <= given && std::isfinite(pitch) &&
                       pitch > 0 &&
                       std::all_of(heights, heights + size_t(nx) * size_t(ny), [](float h) { return std::isfinite(h); });
    if (!sound) report_bad_load(app, caption);
    return sound;
}

const char* kLoadCaption = "Work Data";

}  // namespace

int32_t app_plug_load_slot_for_name(const App& app, std::string_view name)
{
    return plug_slot_for_name(app.plugins, kPlugLoad, name);
}

// Brings a module's work in as the new held work. The module fills a WorkBuild and local layers,
// which go onto the work only after reader_fill has accepted them. Declined and refused are
// separate results: a decline shows no message here, a refusal has already been reported.
int app_load_plugin_work(App& app, int32_t slot, const std::string& path)
{
    const PluginModule& m = slot_module(app, kPlugLoad, slot);
    if (slot < 0 || slot > 2 || !m.raw(kLoadLoadWork)) return kWorkFileBroken;
    int32_t ok = 1;
    if (auto fn = m.get<VLLOADPARAMETER_fn>(kLoadParameter)) fn(&ok);
    // Stricter than the modifiers and writers: any value other than 1 ends the load.
    if (ok != 1) return kPlugLoadDeclined;
    // Stays 0 without a STARTPOINT entry, which selects the work's own corner at the end.
    int32_t given = 0;
    std::array<double, 3> start{};
    if (auto fn = m.get<VLLOADSTARTPOINT_fn>(kLoadStartPoint)) fn(&given, start.data());

    ReaderSize size;
    bool declined = false;
    if (!reader_size(app, m, path, size, declined, kLoadCaption)) return declined ? kPlugLoadDeclined : kPlugLoadRefused;
    DefineSettings& d = app.settings.define;
    double pitch = size.pitch;
    if (pitch == 0) {
        // Without a pitch from the module, one is chosen from the define settings and the extent.
        // With one, only the automatic move pitch follows it: pitch 0.5 and factor 2 give 1.0.
        pitch = work_choose_pitch(d, size.min, size.max);
    } else if (d.move_pitch_auto) {
        d.move_pitch = pitch * d.move_pitch_factor;
    }
    WorkBuild b;
    b.pitch = pitch;
    b.nx = side_points(size.max[0] - size.min[0], pitch);
    b.ny = side_points(size.max[1] - size.min[1], pitch);
    // The sizes of a refusal go into its message.
    app.work_state.refused = WorkSize{};
    if (b.nx == 0 || b.ny == 0) return kWorkFileNoResources;
    if (work_check_size(app.work, b.nx, b.ny, app.work_state.refused) != 1 || work_build_alloc(app.work, b) != 1)
        return kWorkFileNoResources;
    const size_t n = size_t(b.nx) * size_t(b.ny);
    std::vector<uint8_t> paint(n, 0);
    // Empty unless the work is set to keep a line layer; the module is then given null.
    std::vector<int32_t> lines(app.work.config.keepLineLayer ? n : 0, 0);
    if (!reader_fill(app, m, path, b.pitch, b.nx, b.ny, b.heights.data(), paint.data(),
                     lines.empty() ? nullptr : lines.data(), kLoadCaption))
        return kPlugLoadRefused;
    // Counted again, since the module may have answered fewer points than it was given. The spare
    // heights are cut off, so that the search for the top sees real points only.
    const size_t cells = size_t(b.nx) * size_t(b.ny);
    b.heights.resize(cells);
    float top = -999999.0f;
    for (float h : b.heights) top = std::max(top, h);
    b.originX = size.min[0];
    b.originY = size.min[1];
    b.bottomZ = b.baseZ = size.min[2];
    b.topZ = double(top);
    b.blockMin = size.min;
    // The far corner follows from the points and not from the reported maximum: 0 to 10 at pitch 3
    // has 4 points and ends at 9. The top likewise comes from the highest point, not from
    // size.max[2].
    b.blockMax = {b.originX + double(b.nx - 1) * b.pitch, b.originY + double(b.ny - 1) * b.pitch, double(top)};

    WorkGrid& w = app.work;
    // Must come before the copies below, which write into the layers of the new grid and read its
    // pitch.
    if (work_adopt_build(w, b, app.work_state, *app.display, d) != 1) return kWorkFileNoResources;
    std::copy(paint.begin(), paint.begin() + std::ptrdiff_t(cells), w.paint);
    if (!lines.empty() && !w.lines.empty()) std::copy(lines.begin(), lines.begin() + std::ptrdiff_t(cells), w.lines.data());
    w.topZ = double(top);
    // Outside share mode the work is first taken as shape 1, a flat unpainted block. The first
    // cell that is below the top or painted makes it 2 and ends the loop. In share mode it is 2 at
    // once and the loop does not run.
    w.shape = w.config.shareMode ? 2 : 1;
    for (size_t i = 0; i < cells && w.shape == 1; ++i)
        if (w.heights[i] != top || w.paint[i] != 0) w.shape = 2;
    d.work_pitch_setting = w.pitch;
    app_select_tool_for_pitch(app, app.tool_table.initial_tool, w.pitch);
    app_limit_move_pitch(app, w.pitch);

    // The control point by the module's start point mode.
    std::array<double, 3>& p = app.nc.state.toolPosition;
    // Mode 2 takes the module's point; if that is not finite, the last branch applies instead.
    if (given == 2 && finite_all({start[0], start[1], start[2]})) {
        p = start;
    } else if (given == 1) {
        // Mode 1 keeps X and Y and lifts Z only when it is below the work: with a top of 20, Z 5
        // becomes 20 and Z 50 stays.
        p[2] = std::max(p[2], w.topZ);
    } else {
        p = {w.originX, w.originY, w.topZ};
    }
    return kWorkFileOk;
}

// Reads a module's heights into `target`, laid out as the work's grid, and leaves the work itself
// unchanged. `target` must have room for the work's cellCount values and is to be used only after
// kWorkFileOk, as a refused answer may have been written into it. The module's PARAMETER and
// STARTPOINT entries are not called.
int app_load_plugin_model(App& app, int32_t slot, const std::string& path, const char* caption, float* target)
{
    const PluginModule& m = slot_module(app, kPlugLoad, slot);
    if (slot < 0 || slot > 2 || !m.raw(kLoadLoadWork)) return kWorkFileBroken;
    const WorkGrid& w = app.work;
    ReaderSize size;
    bool declined = false;
    if (!reader_size(app, m, path, size, declined, caption)) return declined ? kPlugLoadDeclined : kPlugLoadRefused;
    // A module without a pitch of its own gets the work's, which makes the direct path below
    // possible.
    double pitch = size.pitch == 0 ? w.pitch : size.pitch;
    std::vector<uint8_t> scratch;
    // The comparison is exact. A grid that differs even slightly takes the longer way through
    // resampling.
    if (pitch == w.pitch && size.min[0] == w.originX && size.min[1] == w.originY && size.max[0] == w.maxX &&
        size.max[1] == w.maxY) {
        // The work's own grid: straight into the target.
        int32_t nx = w.nx, ny = w.ny;
        // The module expects a paint layer, but only heights are wanted here, so it paints into a
        // scratch buffer that is dropped.
        scratch.assign(w.cellCount, 0);
        if (!reader_fill(app, m, path, pitch, nx, ny, target, scratch.data(), nullptr, caption)) return kPlugLoadRefused;
        // reader_fill allows a smaller grid, but here the values already lie in `target` and must
        // match the work cell for cell, so any change of size or pitch is refused.
        if (nx != w.nx || ny != w.ny || pitch != w.pitch) {
            report_bad_load(app, caption);
            return kPlugLoadRefused;
        }
        return kWorkFileOk;
    }
    HeightGridFrame source{side_points(size.max[0] - size.min[0], pitch), side_points(size.max[1] - size.min[1], pitch),
                           size.min[0], size.min[1], pitch};
    WorkSize room;
    if (source.nx == 0 || source.ny == 0 || work_check_size(w, source.nx, source.ny, room) != 1) {
        work_report_memory_over(app.messages);
        return kWorkFileNoResources;
    }
    std::vector<float> heights(size_t(source.nx) * size_t(source.ny), 0.0f);
    scratch.assign(heights.size(), 0);
    // The counts and pitch of `source` are passed by reference, so the frame describes the grid
    // the module really filled by the time it is resampled.
    if (!reader_fill(app, m, path, source.pitch, source.nx, source.ny, heights.data(), scratch.data(), nullptr, caption))
        return kPlugLoadRefused;
    const HeightGridFrame onto{w.nx, w.ny, w.originX, w.originY, w.pitch};
    AppLoadHost host(app);
    // Lives until the return, so the progress display covers the whole resampling.
    WorkProgressScope progress(host, w.cellCount, "Set Z-Value", "Set Z-Value");
    dmf_resample(source, heights.data(), onto, target, host);
    return kWorkFileOk;
}
