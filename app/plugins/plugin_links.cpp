// The tool exchange and the single modules as the program uses them; see plugin_links.h.
#include "app/plugins/plugin_links.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "app/shell/app.h"
#include "app/display/app_tool_view.h"
#include "app/shell/command_handlers.h"
#include "app/plugins/plugin_commands.h"
#include "links/plugin_tools.h"

namespace {

// The modules write pair A and may go on into pair B (sizes 5 and 6 of a drill code): the two
// pairs lie one after the other in the block.
static_assert(offsetof(PluginToolParams, B) == offsetof(PluginToolParams, A) + 2 * sizeof(float));

const PluginModule* reader(const App& app)
{
    const int32_t slot = app.nc.read_plugin_slot;
    if (slot < 0 || slot > 2) return nullptr;
    const PluginModule& m = app.plugins.family[kPlugRead].slot[size_t(slot)].module;
    return m.loaded() ? &m : nullptr;
}

const PluginModule* nccom(const App& app)
{
    const PluginModule& m = app.plugins.single[kPlugNcCom];
    return m.loaded() ? &m : nullptr;
}

bool finite_sizes(const ToolSlot& t)
{
    for (int n = 0; n <= 12; ++n)
        if (!std::isfinite(plug_tool_size(t, n))) return false;
    return true;
}

// A length record as a module left it: a known type with finite values, else none.
void check_length(ToolLengthDef& len)
{
    static constexpr int32_t kTypes[] = {kLengthNone, kLength1, kLength2, kLength3, kLength2A, kLength3A};
    const bool known = std::find(std::begin(kTypes), std::end(kTypes), len.type) != std::end(kTypes);
    const bool finite = std::all_of(len.value.begin(), len.value.end(), [](float v) { return std::isfinite(v); });
    if (!known || !finite) len = ToolLengthDef{};
}

// The holder entries' arguments: the first value followed by the first column, and the
// other two columns, as floats.
struct HolderArgs {
    int32_t defined = 0, kind = 0, rows = 0;
    std::array<float, 1 + kArborMaxRows> first{};
    std::array<float, kArborMaxRows> column2{}, column3{};

    explicit HolderArgs(const ArborDef& h) : defined(h.defined), kind(h.form), rows(h.rows)
    {
        first[0] = h.firstValue;
        std::copy(h.column1.begin(), h.column1.end(), first.begin() + 1);
        column2 = h.column2;
        std::transform(h.column3.begin(), h.column3.end(), column3.begin(), [](int32_t v) { return float(v); });
    }
    // The record, or an undefined holder when the module left a form, a row count or a value
    // that describes none.
    ArborDef record() const
    {
        ArborDef h;
        const bool form = kind == kArborPairs || kind == kArborPairs2 || kind == kArborTriples;
        const bool finite = std::all_of(first.begin(), first.end(), [](float v) { return std::isfinite(v); }) &&
                            std::all_of(column2.begin(), column2.end(), [](float v) { return std::isfinite(v); }) &&
                            std::all_of(column3.begin(), column3.end(),
                                        [](float v) { return std::isfinite(v) && std::fabs(v) < 1e9f; });
        if (!form || !finite || rows < 0 || rows > kArborMaxRows) return h;
        h.defined = defined != 0 ? 1 : 0;
        h.form = kind;
        h.rows = rows;
        h.firstValue = first[0];
        std::copy(first.begin() + 1, first.end(), h.column1.begin());
        h.column2 = column2;
        std::transform(column3.begin(), column3.end(), h.column3.begin(), [](float v) { return int32_t(v); });
        return h;
    }
};

int32_t checked_pen(int32_t pen) { return pen >= 0 && pen <= 7 ? pen : -1; }
float checked_shift(float shift) { return std::isfinite(shift) ? shift : kNoToolLength; }

// Tool 0 made current twice, for display and for cutting, and the tool window repainted.
void select_slot_zero(App& app)
{
    AppDefinitionHost host(app);
    const float length = app.current_tool.length;
    const RunState& run = app.run.sim.run;
    const ToolContext ctx{app.settings, app.machine, host, app.work.pitch, run.highSpeed != 0, run.optimise != 0};
    ttl_select_tool(app.current_tool, app.tool_table, ctx, 0, 1, 0.0);
    ttl_select_tool(app.current_tool, app.tool_table, ctx, 0, 0, app.work.pitch);
    // A reader that gave no length shift keeps the current one.
    if (app.tool_table.tool_shift[0] == kNoToolLength) app.current_tool.length = length;
    app.subsystems.app_tool_window_repaint(app);
}

// The plug-in tool in slot 0 is the current tool: tool number 0, prepared and in the spindle.
void plugin_tool_in_use(App& app)
{
    app.nc.comment_hook.plugin_tool_active = 1;
    app.current_tool.tool_is_temporary = 1;
    app.run.step.tool_number = 0;
    app.run.step.prepared_tool = 0;
    app.nc.state.tool = 0;
    app.run.tool_in_spindle = 0;  // the number a run starts with, and an idle window shows
}

std::string buffer_text(const std::array<char, VL_TOOLNAME_SIZE>& buffer)
{
    return std::string(buffer.data(), strnlen(buffer.data(), buffer.size() - 1));
}

// The three NC-comment entries on `text` (the current line, or the file path). `statuses` are
// the hooks' last answers; a hook whose answer is 2 is not asked (only for the line hooks).
// Returns whether any answer was above 0.
bool nccom_hooks(App& app, bool file, const std::string& text, std::array<int32_t, 3>& statuses)
{
    const PluginModule* m = nccom(app);
    auto tool = m ? m->get<VLNCCOMTOOL_fn>(file ? kNcComToolF : kNcComTool) : nullptr;
    ToolTableState& table = app.tool_table;
    if (!tool || app.nc.comment_hook.nccom_enabled != 1 || table.tool_slots.empty()) return false;
    ToolSlot& slot = table.tool_slots[0];

    if (file || statuses[0] != 2) {
        ToolSlot copy = slot;
        PluginToolParams p = plug_tool_to_params(copy);
        std::array<char, VL_TOOLNAME_SIZE> name{};
        float shift = table.tool_shift[0];
        int32_t pen = table.tool_pen[0], status = 0;
        float size5 = copy.bottomAngle;
        tool(text.c_str(), &copy.kind, &copy.diameter, p.A.data(), &copy.flatRadius, &copy.cornerHeight, &size5,
             p.C.data(), p.D.data(), &copy.fluteLength, name.data(), &shift, &pen, &status);
        p.B[0] = size5;
        statuses[0] = status;
        // The name goes with the tool: it changes only when the module changed the tool.
        const std::string given = buffer_text(name);
        if (given.empty()) copy.name.reset();
        else copy.name = given;
        const bool shaped = plug_tool_from_params(copy, p) && finite_sizes(copy);
        if (status > 0 && shaped) {
            plug_tool_derived_dims(copy);
            copy.used = 1;
            slot = copy;
            table.tool_shift[0] = checked_shift(shift);
            table.tool_pen[0] = checked_pen(pen);
            plugin_tool_in_use(app);
            if (file) app.nc.comment_hook.nccom_tool_defined = app.nc.comment_hook.keep_comment_tool = 1;
        } else if (status > 0) {
            statuses[0] = 0;  // a shape that is no tool changed nothing
        }
    }

    auto length = m->get<VLNCCOMTOOLLEN_fn>(file ? kNcComToolLenF : kNcComToolLen);
    if (length && (file || statuses[1] != 2)) {
        ToolLengthDef copy = table.tool_length_defs[0];
        std::array<float, 3> params{};
        plug_toollen_to_params(copy, params);
        int32_t status = 0;
        length(text.c_str(), &copy.type, &copy.value[0], &copy.value[1], &copy.value[2], params.data(), &status);
        plug_toollen_from_params(copy, params);
        check_length(copy);
        statuses[1] = status;
        if (status > 0) table.tool_length_defs[0] = copy;
    }

    auto holder = m->get<VLNCCOMARBOR_fn>(file ? kNcComArborF : kNcComArbor);
    if (holder && (file || statuses[2] != 2)) {
        HolderArgs h(table.tool_arbors[0]);
        int32_t status = 0;
        holder(text.c_str(), &h.defined, &h.kind, &h.rows, h.first.data(), h.column2.data(), h.column3.data(), &status);
        statuses[2] = status;
        if (status > 0) table.tool_arbors[0] = h.record();
    }
    return std::any_of(statuses.begin(), statuses.end(), [](int32_t s) { return s > 0; });
}

// The offset-exchange module behind the panel's GET and PUT cells.
struct PluginOffsetExchange : OffsetExchange {
    explicit PluginOffsetExchange(App& a) : app(a) {}
    const PluginModule& module() const { return app.plugins.single[kPlugSync]; }
    bool offers_get() override { return module().raw(kSyncGet) != nullptr; }
    bool offers_put() override { return module().raw(kSyncPut) != nullptr; }
    void get(const OffsetExchangeTables& t) override { call(module().get<VLSYNCGET_fn>(kSyncGet), t); }
    void put(const OffsetExchangeTables& t) override { call(module().get<VLSYNCPUT_fn>(kSyncPut), t); }
    static void call(VLSYNCGET_fn entry, const OffsetExchangeTables& t)
    {
        static_assert(sizeof(std::array<float, 3>) == 3 * sizeof(float));
        if (!entry) return;
        entry(t.dGeometry.data(), t.dWear.data(), t.hGeometry.data(), t.hWear.data(),
              reinterpret_cast<float(*)[3]>(t.workOffsets.data()), t.changed);
    }
    App& app;
};

}  // namespace

void app_plug_sync_machine_name(App& app, std::string_view machineName)
{
    auto name = app.plugins.single[kPlugSync].get<VLSYNCGETNAME_fn>(kSyncGetName);
    if (!name) return;
    const std::string text(machineName);
    name(text.c_str(), &app.panel.exchange_enabled);
}

bool app_plug_nccom_loaded(const App& app) { return nccom(app) != nullptr; }

int app_plug_read_tool(App& app)
{
    app.nc.read_plugin_start = 0;
    if (app_plug_read_open(app) != 1) return 0;
    const PluginModule& m = *reader(app);
    ToolTableState& table = app.tool_table;
    NcContext& nc = app.nc;

    auto tool = m.get<VLREADTOOL_fn>(kReadTool);
    if (tool && !table.tool_slots.empty()) {
        ToolSlot& slot = table.tool_slots[0];
        slot.kind = 0;
        slot.name.reset();
        PluginToolParams p = plug_tool_to_params(slot);
        std::array<char, VL_TOOLNAME_SIZE> name{};
        // The module sees copies of the SHIFT and PEN arrays; only slot 0's entries come back.
        std::vector<float> shift = table.tool_shift;
        std::vector<int32_t> pen = table.tool_pen;
        float size5 = slot.bottomAngle;
        tool(&slot.kind, &slot.diameter, p.A.data(), &slot.flatRadius, &slot.cornerHeight, &size5, p.C.data(),
             p.D.data(), &slot.fluteLength, name.data(), shift.data(), pen.data());
        p.B[0] = size5;
        table.tool_shift[0] = checked_shift(shift[0]);
        table.tool_pen[0] = checked_pen(pen[0]);
        const std::string given = buffer_text(name);
        if (!given.empty()) slot.name = given;
        if (!plug_tool_from_params(slot, p) || !finite_sizes(slot)) slot.kind = -1;
        if (slot.kind >= 0) {
            plug_tool_derived_dims(slot);
            slot.used = 1;
            table.tool_arbors[0].defined = 0;
            table.tool_length_defs[0] = ToolLengthDef{};
            plugin_tool_in_use(app);

            if (auto length = m.get<VLREADTOOLLEN_fn>(kReadToolLen)) {
                ToolLengthDef& len = table.tool_length_defs[0];
                std::array<float, 3> params{};
                length(&len.type, &len.value[0], &len.value[1], &len.value[2], params.data());
                plug_toollen_from_params(len, params);
                check_length(len);
                if (auto holder = m.get<VLREADARBOR_fn>(kReadArbor)) {
                    HolderArgs h(table.tool_arbors[0]);
                    holder(&h.defined, &h.kind, &h.rows, h.first.data(), h.column2.data(), h.column3.data());
                    table.tool_arbors[0] = h.record();
                }
            }
            select_slot_zero(app);
        }
    }

    if (auto start = m.get<VLREADSTARTPOINT_fn>(kReadStartPoint)) {
        nc.read_plugin_start = 1;
        NcVec at = nc.state.toolPosition;
        start(at.data());
        if (std::all_of(at.begin(), at.end(), [](double v) { return std::isfinite(v); })) {
            NcState& s = nc.state;
            NcMove& mv = nc.move;
            s.home = s.previous_control_point = s.toolPosition = s.programmed = at;
            mv.start = mv.end = mv.cutStart = mv.cutEnd = at;
        }
    }
    return 1;
}

void app_plug_nccom_tool_from_block(App& app)
{
    NcContext& nc = app.nc;
    if (nccom_hooks(app, false, nc.nc_line, nc.comment_hook.nccom_status) && nc.comment_hook.plugin_tool_active == 1)
        select_slot_zero(app);
}

void app_plug_nccom_tool_from_file(App& app)
{
    std::array<int32_t, 3> statuses{};
    const PluginModule* m = nccom(app);
    if (!m || !m->raw(kNcComToolF)) return;
    nccom_hooks(app, true, app.nc.nc_path, statuses);
    if (app.nc.comment_hook.plugin_tool_active == 1) select_slot_zero(app);
}

void app_plug_nccom_program_selected(App& app)
{
    NcCommentHookState& hook = app.nc.comment_hook;
    if (hook.plugin_tool_active) {
        hook.plugin_tool_active = 0;
        if (!app.tool_table.tool_slots.empty()) {
            app.tool_table.tool_arbors[0].defined = 0;
            app.tool_table.tool_length_defs[0].type = kLengthNone;
        }
        app.subsystems.ttl_read_tool_table(app);
        app.run.tool_in_spindle = -1;  // the next run takes the table's initial tool
        app.subsystems.app_tool_window_repaint(app);
    }
    hook.nccom_tool_defined = hook.keep_comment_tool = 0;
    if (nccom(app) && hook.nccom_enabled == 1 && !app.nc.nc_path.empty()) {
        app_plug_nccom_tool_from_file(app);
        app.subsystems.app_redraw_tool(app);
    }
}

int64_t handle_nc_comment_switch(App& app, uint32_t, int64_t)
{
    if (!nccom(app)) return 0;
    int32_t& enabled = app.nc.comment_hook.nccom_enabled;
    enabled = enabled == 1 ? 0 : 1;
    app.subsystems.app_update_menu(app);
    if (enabled == 1) {
        app_plug_nccom_tool_from_file(app);
    } else {
        // The table's initial tool replaces the module's.
        app.subsystems.ttl_read_tool_table(app);
        app.nc.comment_hook.plugin_tool_active = 0;
        app.run.tool_in_spindle = -1;
        app.state.file_named_by_drop = 0;
        app.subsystems.app_update_title(app);
    }
    app.subsystems.app_redraw_tool(app);
    return 0;
}

namespace {

// The editor module's entries for the editor link, which releases the module when it drives a
// known editor itself.
void connect_editor(App& app)
{
    const PluginModule& m = app.plugins.single[kPlugEditor];
    EditorLink& link = app.core_links.editor;
    if (!m.loaded()) return;
    EditorModule& e = link.module;
    e.find_window = m.get<VLEDITORFINDWINDOW_fn>(kEditorFindWindow);
    e.exec_program = m.get<VLEDITOREXECPROGRAM_fn>(kEditorExecProgram);
    e.exec_option = m.get<VLEDITOREXECOPTION_fn>(kEditorExecOption);
    e.top = m.get<VLEDITORTOP_fn>(kEditorTop);
    e.down = m.get<VLEDITORDOWN_fn>(kEditorDown);
    e.down2 = m.get<VLEDITORDOWN2_fn>(kEditorDown2);
    e.jump = m.get<VLEDITORJUMP_fn>(kEditorJump);
    e.jump2 = m.get<VLEDITORJUMP2_fn>(kEditorJump2);
    e.exit = m.get<VLEDITOREXIT_fn>(kEditorExit);
    e.loaded = true;
    link.release_module = [&app] { plug_release(app.plugins.single[kPlugEditor]); };
}

// The offset-exchange module, while it is loaded (an INIT of 0 releases it at window creation).
void connect_sync(App& app)
{
    if (!app.plugins.single[kPlugSync].loaded()) return;
    auto exchange = std::make_shared<PluginOffsetExchange>(app);
    app.core_links.exchange = [&app, exchange]() -> OffsetExchange* {
        return app.plugins.single[kPlugSync].loaded() ? exchange.get() : nullptr;
    };
}

}  // namespace

void app_plug_links_connect(App& app)
{
    connect_editor(app);
    connect_sync(app);
}

void app_plug_settings_hooks(App& app, SettingsHooks& hooks)
{
    const EditorModule& e = app.core_links.editor.module;
    // The module rewrites the text in a buffer of its size; what it leaves is cut at its end.
    auto rewrite = [](void (*entry)(char*)) {
        return [entry](std::string& text) {
            std::array<char, VL_TOOLNAME_SIZE> buffer{};
            text.copy(buffer.data(), buffer.size() - 1);
            entry(buffer.data());
            text = buffer_text(buffer);
        };
    };
    if (e.exec_program) hooks.editorExecProgram = rewrite(e.exec_program);
    if (e.exec_option) hooks.editorExecOption = rewrite(e.exec_option);
}
