// The plug-in host as the program uses it; see plugin_commands.h.
#include "app/plugins/plugin_commands.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>
#include <string>

#include "app/shell/app.h"
#include "app/base/batch.h"
#include "app/plugins/plugin_links.h"
#include "core/alarms.h"
#include "core/command_ids.h"
#include "core/definition_host.h"
#include "core/lang.h"
#include "core/textio.h"
#include "links/plugin_tools.h"
#include "nc/nc_input.h"
#include "nc/nc_next_move.h"
#include "platform/window.h"

namespace {

// Lets the program use plug-in modules in three ways: finding and offering them in menus and
// dialogs, reading NC records through a reader module, and running a whole simulation in a module.
// app_plug_load comes first, then app_plug_init, which needs the loaded slots for its menu items
// and file kinds. The functions a module exports are looked up by name when needed, and most may
// be absent. In a run, app_run_plugin takes moves from the NC generator and PluginRun hands them
// to the module, which cuts the App's own grid; its result and the NC alarm decide how the run
// ends.
PluginFamilyId family_id(PluginFamily f) { return f == PluginFamily::Simulation ? kPlugSim : kPlugMod; }

void insert_items(App& app, PluginFamilyId family, int32_t topMenu, int32_t firstPos, uint32_t firstId)
{
    Menu* menu = app.platform.menu().sub_menu(topMenu);
    if (!menu) return;
    const bool english = ui_english();
    for (int32_t i = 0; i < 3; ++i) {
        PluginSlot& slot = app.plugins.family[size_t(family)].slot[size_t(i)];
        if (!slot.module.loaded()) continue;
        // The key hint is added to the slot's stored text, not to a copy, so a second pass over
        // the same slots would add it twice.
        if (family == kPlugSim && i == 0) slot.menu_text += english ? " or F8" : " or F8キー";
        if (family == kPlugSim && i == 1) slot.menu_text += english ? " or F9" : " or F9キー";
        // The command id follows the slot number whatever other slots are loaded, so the handler
        // can tell the slot from the id.
        menu->insert_at(firstPos + i, menu_command(firstId + uint32_t(i), slot.menu_text, true));
    }
}

}  // namespace

namespace {

// Null stands for no reader, whether none is selected, the number is outside 0 to 2 or the slot is
// empty. The reader functions rely on this one test. The pointer leads into app.plugins and must
// not be kept past an unload.
const PluginModule* read_module(const App& app)
{
    const int32_t slot = app.nc.read_plugin_slot;
    if (slot < 0 || slot > 2) return nullptr;
    const PluginModule& m = app.plugins.family[kPlugRead].slot[size_t(slot)].module;
    return m.loaded() ? &m : nullptr;
}

}  // namespace

int32_t app_plug_read_record(App& app, PluginMove& r)
{
    const PluginModule* m = read_module(app);
    auto path = m ? m->get<VLREADPATH_fn>(kReadPath) : nullptr;
    if (!path) return 0;
    // These are the values that remain when the module leaves an argument unwritten: plane 17
    // (XY), no colour and no further record.
    int32_t line = 0, motion = 0, plane = 17, colour = -1, more = 0;
    NcVec vector{}, end{}, centre{};
    double feed = 0;
    std::array<char, VL_TEXT_SIZE> text{};
    path(&line, &motion, vector.data(), end.data(), centre.data(), &plane, &feed, text.data(), &colour, &more);
    // The text is read up to its terminator below, so the last byte is forced to zero in case the
    // module filled the whole buffer.
    text.back() = '\0';
    const int32_t colours = app.plugins.family[kPlugRead].slot[size_t(app.nc.read_plugin_slot)].colour_count;
    r.line = line;
    r.motion = motion;
    r.vector = vector;
    r.end = end;
    r.centre = centre;
    r.plane = plane;
    // An infinite or NaN feed becomes 0 here and does not reach later calculations.
    r.feed = std::isfinite(feed) ? feed : 0.0;
    r.text = text.data();
    // Only an index into the reader's own colours is kept. With four colours 3 stays, while 4 and
    // any negative value become -1.
    r.extra = colour >= 0 && colour < colours ? colour : -1;
    return more;
}

namespace {

// The selected reader's total record count for the progress display.
struct ReaderProgress : ProgressSources {
    explicit ReaderProgress(App& a) : app(a) {}
    bool read_plugin_active() override { return read_module(app) != nullptr; }
    bool read_plugin_has_total() override
    {
        const PluginModule* m = read_module(app);
        return m && m->raw(kReadTotalBlock);
    }
    uint64_t read_plugin_total(const std::string& path) override
    {
        const PluginModule* m = read_module(app);
        auto total = m ? m->get<VLREADTOTALBLOCK_fn>(kReadTotalBlock) : nullptr;
        int32_t n = 0;
        if (total) total(path.c_str(), &n);
        // At least 1, also when the module has no such function or writes nothing. It also keeps a
        // negative count from turning into a huge unsigned one.
        return uint64_t(std::max(n, 1));
    }
    App& app;
};

// What a module file refused for its owner or its permissions is told: which file and why.
std::string refusal_text(const PluginRefusal& r)
{
    char mode[8];
    // Octal with leading zeros, as file modes are usually written: group write on a common module
    // file shows as 0775.
    std::snprintf(mode, sizeof mode, "%04o", unsigned(r.mode));
    const std::string uid = std::to_string(r.owner);
    switch (r.why) {
    case kPlugFileOwner:
        return ui_english() ? "The module " + r.file + " was not loaded: it belongs to another user (uid " + uid + ")."
                            : "モジュール " + r.file + " を読み込みませんでした（別のユーザー uid " + uid + " のファイルです）。";
    case kPlugFileWritable:
        return ui_english() ? "The module " + r.file + " was not loaded: it is writable by group or others (mode " +
                                  mode + ")."
                            : "モジュール " + r.file + " を読み込みませんでした（グループまたは他のユーザーが書き込めます、モード " +
                                  mode + "）。";
    case kPlugFolderOwner:
        return ui_english() ? "The module " + r.file + " was not loaded: its folder " + r.path +
                                  " belongs to another user (uid " + uid + ")."
                            : "モジュール " + r.file + " を読み込みませんでした（フォルダ " + r.path + " は別のユーザー uid " +
                                  uid + " のものです）。";
    case kPlugFolderWritable:
        return ui_english() ? "The module " + r.file + " was not loaded: its folder " + r.path +
                                  " is writable by group or others (mode " + mode + ")."
                            : "モジュール " + r.file + " を読み込みませんでした（フォルダ " + r.path +
                                  " はグループまたは他のユーザーが書き込めます、モード " + mode + "）。";
    }
    // Reached only by a reason without a case above; the caller then adds an empty line.
    return {};
}

}  // namespace

void app_plug_load(App& app)
{
    // Trailing slashes are taken off a copy, but a lone "/" stays, since an empty name would no
    // longer mean the root folder.
    std::string dir = app.start.program_dir;
    while (dir.size() > 1 && dir.back() == '/') dir.pop_back();
    plug_load_modules(app.plugins, dir);
    // The file kinds of the READ, LOAD and SAVE slots for the dialogs and the NC selection.
    auto& files = app.dialogs.files;
    const std::pair<PluginFamilyId, std::array<PluginFileKind, 3>*> kinds[] = {
        {kPlugRead, &files.read_plugins}, {kPlugLoad, &files.load_plugins}, {kPlugSave, &files.save_plugins}};
    for (const auto& [family, out] : kinds)
        for (size_t i = 0; i < 3; ++i) {
            const PluginSlot& slot = app.plugins.family[size_t(family)].slot[i];
            PluginFileKind& kind = (*out)[i];
            // The entry is reset before it is filled, so a second load keeps nothing of a module
            // that has gone. The kind name is filled in by app_plug_init.
            kind = PluginFileKind{};
            kind.loaded = slot.module.loaded() ? 1 : 0;
            kind.extensions = plug_dotted_endings(slot.endings);
        }
}


void app_plug_tell_refused(App& app)
{
    std::string refused;
    // All refusals are gathered into one message, one line each, so the user closes a single box.
    for (const PluginRefusal& r : app.plugins.refused) refused += (refused.empty() ? "" : "\n") + refusal_text(r);
    if (!refused.empty()) app_tell(app, refused, ui_text("プラグイン", "Plug-in"));
}

int app_plug_read_open(App& app)
{
    const PluginModule* m = read_module(app);
    if (!m) return 0;
    // The flag only says that the module can give a total; the number itself is asked for later
    // through ReaderProgress.
    app.nc.read_plugin_total = m->raw(kReadTotalBlock) != nullptr ? 1 : 0;
    // The open function is optional: a reader without it still counts as opened and returns 1.
    if (auto open = m->get<VLREADOPEN_fn>(kReadOpen)) open(app.nc.nc_path.c_str());
    return 1;
}

void app_plug_read_close(App& app)
{
    const PluginModule* m = read_module(app);
    if (auto close = m ? m->get<VLREADCLOSE_fn>(kReadClose) : nullptr) close();
}

ProgressSources* app_plug_progress_sources(App& app)
{
    // Made on first use and then kept by the App, so later calls return the same object. It looks
    // the reader up on each question and so follows a changed selection.
    if (!app.plugin_progress) app.plugin_progress = std::make_unique<ReaderProgress>(app);
    return app.plugin_progress.get();
}

void app_plug_command_line_env(const App& app, CommandLineEnvironment& env)
{
    env.mod_slots = app.plugins.mod_file_slot;
    env.mod_slot_count = app.plugins.family[kPlugMod].count;
    // The work files and output kinds the work-reader and work-writer modules take by name.
    for (size_t i = 0; i < 3; ++i) {
        const PluginSlot& load = app.plugins.family[kPlugLoad].slot[i];
        const PluginSlot& save = app.plugins.family[kPlugSave].slot[i];
        env.load_slots[i] = {load.module.loaded() ? 1 : 0, plug_dotted_endings(load.endings)};
        env.save_slots[i] = {save.module.loaded() ? 1 : 0, plug_dotted_endings(save.endings)};
    }
}

void app_plug_init(App& app)
{
    // Has to run before the rest, which reads the slots' kind names and menu texts and looks again
    // at which modules are loaded.
    plug_init_modules(app.plugins, ui_english());
    auto& files = app.dialogs.files;
    for (const auto& [family, out] : {std::pair{kPlugRead, &files.read_plugins}, std::pair{kPlugLoad, &files.load_plugins},
                                      std::pair{kPlugSave, &files.save_plugins}})
        for (size_t i = 0; i < 3; ++i) {
            const PluginSlot& slot = app.plugins.family[size_t(family)].slot[i];
            (*out)[i].loaded = slot.module.loaded() ? 1 : 0;
            (*out)[i].kind = slot.kind_name;
        }
    insert_items(app, kPlugSim, 2, 6, cmd_id(CommandId::SimPlugin1));
    insert_items(app, kPlugMod, 1, 13, cmd_id(CommandId::ModPlugin1));
    if (app.plugins.single[kPlugNcCom].loaded())
        if (Menu* menu = app.platform.menu().sub_menu(3))
            menu->insert_at(0, menu_command(cmd_id(CommandId::DisableNcComment), ui_text("vlnccom.dllの無効化(&N)", "Disable vlnccom.dll(&N)")));
}

void app_plug_free(App& app) { plug_free_modules(app.plugins); }
void app_plug_unload(App& app) { plug_unload_modules(app.plugins); }

bool app_plug_slot_loaded(const App& app, PluginFamily family, int32_t slot)
{
    return plug_slot_loaded(app.plugins, family_id(family), slot);
}

// ---- the run ----

namespace {

struct PluginRun {
    App& app;
    const PluginModule& m;
    VLSIMCUTWORK_fn cutwork;
    // Which arcs the module takes whole: the first flag for arcs at all, the second for planes
    // other than 17, the third for arcs that also move along the normal axis. All stay on if the
    // module is not asked.
    std::array<int32_t, 3> whole{1, 1, 1};
    int32_t result = 1;
    bool failed = false;   // a negative result or an NC alarm
    bool stopped = false;  // the operator stopped the run

    // Hands one piece to the module; false when the run ends.
    bool cut(int32_t motion, const NcVec& from, const NcVec& to)
    {
        const NcContext& nc = app.nc;
        const NcMove& mv = nc.move;
        // The module gets the addresses of these locals, not of the NC state, so the line, motion,
        // plane and feed of the move are passed as copies.
        const int32_t line = mv.line, plane = mv.plane;
        const double feed = mv.feed;
        const std::string text = nc.read_plugin_slot >= 0 ? nc.plugin_move.text : std::string();
        // Set to 1 before each call, so a module that writes no result lets the run go on.
        result = 1;
        cutwork(&line, &motion, from.data(), to.data(), mv.cutCentre.data(), &plane, &feed, text.c_str(), &result);
        // The position advances even when the result ends the run, as the call for this piece has
        // been made.
        app.nc.state.previous_control_point = from;
        app.nc.state.toolPosition = to;
        // Positive goes on, zero ends the run without a failure, and a negative value ends it as
        // failed; its magnitude becomes the alarm code later.
        if (result > 0) return true;
        if (result < 0) failed = true;
        return false;
    }

    void send_tool()
    {
        const CurrentTool& t = app.current_tool;
        const PluginToolParams p = plug_tool_to_params(t);
        const float shift = t.length;
        const int32_t pen = t.pen;
        // Each of the three tool functions is optional and looked up on its own, so a module may
        // take the tool without its length data or holder.
        if (auto fn = m.get<VLSIMGETTOOL_fn>(kSimGetTool))
            fn(&p.code, &t.diameter, p.A.data(), &t.flatRadius, &t.cornerHeight, &t.bottomAngle, p.C.data(), p.D.data(),
               &t.fluteLength, &shift, &pen);
        const ToolLengthDef& len = t.lengthDef;
        std::array<float, 3> params{};
        plug_toollen_to_params(len, params);
        const int32_t type = len.type;
        const float v0 = len.value[0], v1 = len.value[1], v2 = len.value[2];
        if (auto fn = m.get<VLSIMGETTOOLLEN_fn>(kSimGetToolLen)) fn(&type, &v0, &v1, &v2, params.data());
        if (auto fn = m.get<VLSIMGETARBOR_fn>(kSimGetArbor)) {
            const ArborDef& h = t.holder;
            const int32_t defined = h.defined, kind = h.form;
            // The row count is held to the smaller of the two table sizes and to no less than 0,
            // since it bounds the loop over both the holder's columns and the local arrays.
            const int32_t rows = std::clamp<int32_t>(h.rows, 0, std::min<int32_t>(VL_COLOURS, kArborMaxRows));
            // One entry longer than the other columns: firstValue takes index 0 and the rows
            // follow from 1. Three rows fill first[0] to first[3] but col2 and col3 only from 0 to
            // 2.
            std::array<float, 1 + VL_COLOURS> first{};
            std::array<float, VL_COLOURS> col2{}, col3{};
            first[0] = h.firstValue;
            for (int32_t r = 0; r < rows; ++r) {
                first[size_t(r) + 1] = h.column1[size_t(r)];
                col2[size_t(r)] = h.column2[size_t(r)];
                col3[size_t(r)] = float(h.column3[size_t(r)]);
            }
            fn(&defined, &kind, &rows, first.data(), col2.data(), col3.data());
        }
    }

    // A move stepped into straight pieces of at most PITCH(MOVE).
    bool stepped(double length, bool singleStep)
    {
        NcMove& mv = app.nc.move;
        double pitch = app.settings.define.move_pitch;
        // Written as a negated test so that NaN falls back to 1.0 as well as zero and negative
        // pitches.
        if (!(pitch > 0)) pitch = 1.0;
        // Adding 0.99 rounds a part piece up and leaves an exact multiple alone: with pitch 1,
        // length 2.5 gives 3 pieces and length 3 also gives 3. A very short move could give 0,
        // which the next line raises to 1.
        int64_t n = int64_t(length / pitch + 0.99);
        if (n <= 0 || singleStep) n = 1;
        const bool arc = mv.motion == 2 || mv.motion == 3;
        const size_t a1 = size_t(app.nc.state.planeAxis1), a2 = size_t(app.nc.state.planeAxis2),
                     t = size_t(app.nc.state.drillAxis);
        std::array<float, 3> inc{};
        for (size_t i = 0; i < 3; ++i) inc[i] = float(mv.delta[i] / double(n));
        // Motion 2 turns clockwise, so its sweep is taken as negative; motion 3 keeps the sign.
        const double angleInc = arc ? (mv.motion == 2 ? -mv.sweep : mv.sweep) / double(n) : 0.0;
        const float normalInc = float(mv.delta[t] / double(n));
        NcVec from = mv.cutStart;
        for (int64_t k = 1; k <= n; ++k) {
            // The last piece ends at the exact end of the move, so rounding in the increments
            // never leaves a gap before the next move.
            NcVec to = mv.cutEnd;
            if (k < n) {
                if (!arc) {
                    // Worked out from the start each time and not from the previous piece, so the
                    // float increments do not add up their errors.
                    for (size_t i = 0; i < 3; ++i) to[i] = mv.cutStart[i] + double(k) * double(inc[i]);
                } else {
                    const double f = double(k) / double(n);
                    // The radius passes evenly from the start value to the end value, which joins
                    // both ends when they differ. From 10 to 12 in four pieces, the first ends at
                    // radius 10.5.
                    const double r = (1 - f) * mv.startRadius + f * mv.endRadius;
                    const double a = double(k) * angleInc, ca = std::cos(a), sa = std::sin(a);
                    const double u1 = mv.startDir[a1], u2 = mv.startDir[a2];
                    // Turns the start direction by the angle a in the arc's plane and scales it by
                    // r; the remaining axis advances in a straight line, which gives a helix when
                    // it moves.
                    to[a1] = mv.cutCentre[a1] + r * (ca * u1 - sa * u2);
                    to[a2] = mv.cutCentre[a2] + r * (sa * u1 + ca * u2);
                    to[t] = mv.cutStart[t] + double(k) * double(normalInc);
                }
            }
            // The pieces are straight even for an arc, so each goes over as motion 1 whatever the
            // block's own motion was.
            if (!cut(1, from, to)) return false;
            from = to;
        }
        return true;
    }

    // One block's move; false when the run ends.
    bool move()
    {
        NcContext& nc = app.nc;
        NcMove& mv = nc.move;
        NcState& st = nc.state;
        // True means that the run continues, so each early return of true here skips the block
        // without calling the module.
        if (st.gCode == 92) return true;
        if (st.lengthCancelPending == 1) {
            // The offset is added along the tool axis to all four points and then cleared, so it
            // cannot be added twice. The block itself cuts nothing.
            if (mv.lengthOffsetSet != 0) {
                const size_t t = size_t(nc.ctl.toolAxis);
                for (NcVec* v : {&mv.start, &mv.end, &mv.cutStart, &mv.cutEnd}) (*v)[t] += mv.lengthOffsetSet;
                mv.lengthOffsetSet = 0.0;
            }
            return true;
        }
        if (st.lengthCancelPending == 2) st.lengthCancelPending = 0;
        // Comes before the differences are taken, since they and everything after them use the cut
        // points.
        nc_move_to_cutting_side(nc);
        app.platform.pump_messages(true);
        for (size_t i = 0; i < 3; ++i) mv.delta[i] = mv.cutEnd[i] - mv.cutStart[i];
        const bool line = mv.motion == 0 || mv.motion == 1;
        const bool arc = mv.motion == 2 || mv.motion == 3;
        const size_t a1 = size_t(st.planeAxis1), a2 = size_t(st.planeAxis2), t = size_t(st.drillAxis);
        // A line along the third axis alone goes over as one piece, however long it is.
        const bool singleStep = line && mv.delta[0] == 0 && mv.delta[1] == 0;
        // Without a length the arc has nothing to cut, so it ends here, before the position or the
        // path drawing is touched.
        if (arc && mv.arcLength == 0) return true;
        // Set here already because the returns below pass nothing to the module, and the position
        // must still follow the program.
        st.toolPosition = mv.cutEnd;
        if (app.settings.define.path_result && !app_batch(app)) app_view_move_path(app, mv, kPensCutPath, -1);
        if (!line && !arc) return true;  // NURBS and other motions are not handed over
        // For an arc the length joins the path in the plane with the travel along the axis: 3
        // along the arc and 4 along the axis give 5.
        const double length = line ? std::hypot(mv.delta[0], mv.delta[1], mv.delta[2])
                                   : std::sqrt(mv.arcLength * mv.arcLength + mv.delta[t] * mv.delta[t]);
        // Less than half the control's increment counts as no movement.
        if (length < nc.ctl.halfIncrement) return true;
        (void)a1, (void)a2;
        // A line that really moves in X or Y goes whole and keeps its motion, so rapid and feed
        // stay distinct. What remains for stepping is lines with little or no XY travel and arcs
        // that the module does not take whole.
        if (line && (std::fabs(mv.delta[0]) > PLUGIN_MIN_XY_STEP || std::fabs(mv.delta[1]) > PLUGIN_MIN_XY_STEP))
            return cut(mv.motion, mv.cutStart, mv.cutEnd);
        const bool g17 = std::abs(mv.plane) == 17;
        // A flat arc in plane 17 needs only the first flag; another plane needs the second as
        // well, and a helix the third.
        if (arc && whole[0] && (g17 || whole[1]) && (mv.cutStart[t] == mv.cutEnd[t] || whole[2]))
            return cut(mv.motion, mv.cutStart, mv.cutEnd);
        return stepped(length, singleStep);
    }
};

// The run's messages, counted so that a code without a text can be told another way.
struct CountingNotifier : HostNotifier {
    using HostNotifier::HostNotifier;
    // Counts box and log messages alike, so zero after msg_show_alarm shows that the code had no
    // text.
    int32_t told = 0;
    void message_box(std::string_view text, std::string_view caption) override
    {
        ++told;
        HostNotifier::message_box(text, caption);
    }
    void log_append(std::string_view text) override
    {
        ++told;
        HostNotifier::log_append(text);
    }
};

bool heights_finite(const WorkGrid& g)
{
    // An empty grid passes, as no height in it can fail.
    return std::all_of(g.heights, g.heights + g.cellCount, [](float h) { return std::isfinite(h); });
}

}  // namespace

RunOutcome app_run_plugin(App& app, int32_t slot)
{
    const PluginModule& m = app.plugins.family[kPlugSim].slot[size_t(std::clamp(slot, 0, 2))].module;
    WorkGrid& grid = app.work;
    if (grid.shape == 0 || !m.loaded()) return {};
    CommandLine& cl = app.command_line;
    // Read before run_request is set to -1 below, which uses up the request.
    const bool logging = cl.run_request > 4;
    if (logging) {
        txt_log_open(app.log, app.settings.output.log_dir);
        txt_log_write(app.log, app.nc.nc_path);
    }
    cl.run_request = -1;
    NcContext& nc = app.nc;
    PluginRun run{app, m, m.get<VLSIMCUTWORK_fn>(kSimCutWork)};
    // Marks the run as under way; each way out from here on has to set it back to 0.
    nc.run_kind = 3;
    // A logging run's entry stays open, as a normal run's does: messages join it, and the batch
    // steps end its line.
    auto end_without_run = [&] {
        nc.run_kind = 0;
        app.platform.set_cursor(CursorShape::Arrow);
        return RunOutcome{};
    };

    // The module answers through this variable. It starts at 1 and is set again before each
    // question, so a missing function or an unwritten answer counts as consent.
    int32_t ok = 1;
    if (auto fn = m.get<VLSIMPARAMETER_fn>(kSimParameter)) fn(&ok);
    if (ok == 0) return end_without_run();
    if (auto fn = m.get<VLSIMPATHTYPE_fn>(kSimPathType)) fn(&run.whole[0], &run.whole[1], &run.whole[2]);
    app.subsystems.app_stop_view_animation(app);
    // Saved before the module receives the grid's layers, because it writes into them directly and
    // this is what a run with invalid heights is restored from.
    work_save_undo(grid, UndoNcLink{nc.state.toolPosition, nc.state.origin});
    app.platform.set_cursor(CursorShape::Wait);

    // The module gets copies of the grid's frame and the grid's own layers.
    std::array<double, 3> maxCorner{grid.maxX, grid.maxY, grid.topZ}, origin{grid.originX, grid.originY, grid.bottomZ};
    double pitch = grid.pitch;
    int32_t nx = grid.nx, ny = grid.ny;
    ok = 1;
    // A null pointer for the line layer tells the module that the work keeps no line numbers.
    m.get<VLSIMGETWORK_fn>(kSimGetWork)(maxCorner.data(), origin.data(), &pitch, &nx, &ny, grid.heights, grid.paint,
                                        grid.lines.empty() ? nullptr : grid.lines.data(), &ok);
    if (ok == 0) return end_without_run();
    ok = 1;
    if (auto fn = m.get<VLSIMSTART_fn>(kSimStart)) fn(&ok);
    if (ok == 0) {
        // From the start call on, the end function is called even if the start was refused; the
        // earlier refusals return without it.
        if (auto fn = m.get<VLSIMEND_fn>(kSimEnd)) fn();
        return end_without_run();
    }
    run.send_tool();

    nc_reset_state(nc);
    // Taken after the reset, so a failed run goes back to the position the program starts from and
    // not to where the tool stood before.
    const NcVec startPoint = nc.state.toolPosition;
    const bool reader = nc.read_plugin_slot >= 0;
    bool inputOpen = reader ? app_plug_read_tool(app) == 1 : nc_open_main_file(nc, nc.nc_path) == 1;
    // A tool the reader supplied is the one the module cuts with.
    if (reader && nc.comment_hook.plugin_tool_active) run.send_tool();
    if (!app_batch(app)) app.platform.window_activate();
    const NcMoveGenerator gen{nc_rapid_setup(app.machine, app.settings.define.move_pitch)};
    while (inputOpen && nc.nc_end_state < 2) {
        nc_next_move(nc, gen);
        // Tested straight after reading, so a block that raised an alarm is never cut.
        if (nc.nc_alarm > 0) {
            run.failed = true;
            break;
        }
        // Blocks before the program start are read but not cut.
        if (!nc.nc_start_seen || nc.nc_skip_move) continue;
        if (const int32_t req = nc.state.toolRequest) {
            // Cleared at once so that the request is served a single time, even when the number is
            // refused below.
            nc.state.toolRequest = 0;
            const auto& slots = app.tool_table.tool_slots;
            // A number outside the table or an unused slot leaves the current tool in place, and
            // the module is told nothing.
            if (req > 0 && size_t(req) < slots.size() && slots[size_t(req)].used) {
                NullDefinitionHost definitions;
                const ToolContext ctx{app.settings, app.machine, definitions, grid.pitch, false, false};
                ttl_select_tool(app.current_tool, app.tool_table, ctx, req, 1, 0.0);
                ttl_select_tool(app.current_tool, app.tool_table, ctx, req, 0, grid.pitch);
                nc.state.tool = req;
                run.send_tool();
            }
        }
        // A line that goes nowhere is dropped. Arcs pass, because a full circle ends where it
        // starts and still cuts.
        if (!nc.move.moves && (nc.move.motion == 0 || nc.move.motion == 1)) continue;
        if (!run.move()) break;
        // A request to end the program stops the loop after the current move, so the closing steps
        // below still run.
        if (app.platform.end_requested()) break;
        // Outside batch mode the escape key between two calls stops the run.
        if (!app_unattended(app) && app.platform.key_is_down(run_key::escape)) {
            run.stopped = true;
            break;
        }
    }

    // Each way out of the loop comes through here, so the module is told of the end after an alarm
    // or a stop as well.
    if (auto fn = m.get<VLSIMEND_fn>(kSimEnd)) fn();
    if (reader) app_plug_read_close(app);
    else nc_close_input(nc);
    // Heights the module left not finite: the work before the run comes back.
    if (!heights_finite(grid)) {
        work_swap_undo(grid, *app.display, UndoNcLink{nc.state.toolPosition, nc.state.origin});
        app.messages.message_box(ui_text("シミュレーションモジュールが不正な高さを返しました。被切削材を元に戻しました。",
                                         "The simulation module returned invalid heights; the work was restored."),
                                 app.nc.nc_path);
        if (app_unattended(app)) app_step_failed(app, kBatchExitWork);
    } else if (grid.cellCount > 0 &&
               std::any_of(grid.heights, grid.heights + grid.cellCount, [&](float h) { return h != grid.heights[0]; })) {
        // The first height that differs from cell 0 shows that the work is no longer a uniform
        // block, so it has to be drawn as a shaped one.
        grid.shape = 2;
    }
    // A program that never reached its start gets an alarm of its own, unless an earlier one
    // already explains the end.
    if (!nc.nc_start_seen && nc.nc_alarm == 0) nc.nc_alarm = 3;
    AlarmInputs in;
    in.nc_line_count = nc.nc_line_count;
    in.startChar = nc.ctl.startChar;
    CountingNotifier notifier(app.messages, app.log);
    const int logFlag = logging ? 1 : 0;
    if (run.result < 0) {
        // The module's negative result is turned into an alarm code: -5 shows alarm 5.
        msg_show_alarm(notifier, logFlag, nc.nc_path, AlarmCode(-run.result), in);
        // A code without an alarm text still says why the run ended.
        if (notifier.told == 0) {
            const std::string text = std::string(ui_text("シミュレーションモジュールが切削を中止しました（コード ",
                                                         "The simulation module stopped the run (code ")) +
                                     std::to_string(-run.result) + ui_text("）。", ").");
            msg_show_or_log(notifier, logFlag, nc.nc_path, text, text, nc.nc_line_count);
        }
    }
    // NC alarms lie 100 higher than the module's codes, so the alarm for a missing start, 3, shows
    // as 103. Both messages can appear for one run.
    if (nc.nc_alarm > 0) msg_show_alarm(notifier, logFlag, nc.nc_path, AlarmCode(100 + nc.nc_alarm), in);
    // Only the tool goes back to the start; what has been cut so far stays in the work.
    if (run.failed || nc.nc_alarm > 0) nc.state.toolPosition = startPoint;
    nc.run_kind = 0;
    if (app_unattended(app)) {
        // One failure is recorded, and the NC alarm goes first because it also sets run.failed.
        if (nc.nc_alarm > 0) app_step_failed(app, kBatchExitNcAlarm);
        else if (run.failed) app_step_failed(app, kBatchExitRunStopped);
    }
    if (!app_batch(app)) app_view_repaint_projected(app, nullptr);
    app.platform.set_cursor(CursorShape::Arrow);
    return {};
}
