// The file dialogs and their text helpers.
#include "app/dialogs/file_dialogs.h"

#include <utility>

#include "app/shell/app.h"
#include "app/base/title.h"
#include "core/lang.h"
#include "platform/paths.h"

namespace {

char upper(char c) { return c >= 'a' && c <= 'z' ? char(c - 'a' + 'A') : c; }

bool ends_with_nocase(std::string_view text, std::string_view end)
{
    if (end.size() > text.size()) return false;
    const std::string_view tail = text.substr(text.size() - end.size());
    for (size_t i = 0; i < end.size(); ++i)
        if (upper(tail[i]) != upper(end[i])) return false;
    return true;
}

std::vector<FileFilter> model_filters()
{
    // A work saved compressed (.DMFZ) is a work file too: it is listed with the .DMF files.
    if (ui_english())
        return {{"DMF(*.DMF;*.DMFZ)", "*.DMF;*.DMFZ"},
                {"STL Format(*.STL)", "*.STL"},
                {"MODEL(*.DMF;*.DMFZ;*.STL)", "*.DMF;*.DMFZ;*.STL"}};
    return {{"DMFﾌｧｲﾙ(*.DMF;*.DMFZ)", "*.DMF;*.DMFZ"},
            {"STLﾌｫｰﾏｯﾄ(*.STL)", "*.STL"},
            {"形状ﾌｧｲﾙ(*.DMF;*.DMFZ;*.STL)", "*.DMF;*.DMFZ;*.STL"}};
}

// The filters and title of an open dialog of `kind`.
void open_kind(int32_t kind, std::vector<FileFilter>& filters, std::string& title)
{
    const bool en = ui_english();
    switch (kind) {
    case kFileToolTable:
        filters = {en ? FileFilter{"TTL(*.TTL)", "*.TTL"} : FileFilter{"工具設定ﾌｧｲﾙ(*.TTL)", "*.TTL"}};
        title = en ? "TTL" : "工具設定ファイル";
        break;
    case kFileController:
        filters = {en ? FileFilter{"CTL(*.CTL)", "*.CTL"} : FileFilter{"ｺﾝﾄﾛ-ﾗ定義ﾌｧｲﾙ(*.CTL)", "*.CTL"}};
        title = en ? "CTL" : "コントローラ定義ファイル";
        break;
    case kFileWork:
        filters = model_filters();
        title = en ? "DMF" : "被切削材定義ファイル";
        break;
    case kFileOptimisedNc:
        filters = {en ? FileFilter{"Output NC-data File(*.NC)", "*.NC"} : FileFilter{"出力NCﾃﾞ-ﾀﾌｧｲﾙ(*.NC)", "*.NC"}};
        title.clear();  // the toolkit's own
        break;
    case kFileMachine:
        filters = {en ? FileFilter{"MTL(*.MTL)", "*.MTL"} : FileFilter{"機械定義ﾌｧｲﾙ(*.MTL)", "*.MTL"}};
        title = en ? "MTL" : "機械定義ファイル";
        break;
    case kFileBasicModel:
        filters = model_filters();
        title = en ? "Basis Model" : "基準形状ファイル";
        break;
    default: break;
    }
}

// The OK button's text while a special model load asks for a file, the first active one by
// this order; empty for an ordinary open.
std::string special_load_label(const FileDialogState& st)
{
    const bool en = ui_english();
    if (st.swing_on == 1) return en ? "&GO" : "これを振る";
    if (st.turn_over_load == 1) return en ? "&Reverse" : "これを反転";
    if (st.basic_model_load == 1) return en ? "&OK" : "これを基準に";
    if (st.merge_mode == 1) return en ? "&Merge" : "これをマージ";
    return {};
}

void save_kind(int32_t kind, std::vector<FileFilter>& filters, std::string& title)
{
    const bool en = ui_english();
    switch (kind) {
    case kSaveDialogWork:
        if (en)
            filters = {{"DMF(*.DMF)", "*.DMF"},
                       {"STL Format/Text(*.STL)", "*.STL"},
                       {"STL Format/Binary/Intel(*.STL)", "*.STL"},
                       {"STL Format/Binary/Motorola(*.STL)", "*.STL"},
                       {"VRML2.0/Facet(*.WRL)", "*.WRL"},
                       {"VRML2.0/Points(*.WRL)", "*.WRL"}};
        else
            filters = {{"被切削材定義ﾌｧｲﾙ(*.DMF)", "*.DMF"},
                       {"STLﾌｫｰﾏｯﾄ/ﾃｷｽﾄ(*.STL)", "*.STL"},
                       {"STLﾌｫｰﾏｯﾄ/ﾊﾞｲﾅﾘ/ｲﾝﾃﾙ系(*.STL)", "*.STL"},
                       {"STLﾌｫｰﾏｯﾄ/ﾊﾞｲﾅﾘ/ﾓﾄﾛｰﾗ系(*.STL)", "*.STL"},
                       {"VRML2.0/多面体出力(*.WRL)", "*.WRL"},
                       {"VRML2.0/格子点出力(*.WRL)", "*.WRL"}};
        title = en ? "Save Work" : "形状データを保存";
        break;
    case kSaveDialogNc:
        filters = {en ? FileFilter{"NC-data File(*.NC)", "*.NC"} : FileFilter{"出力NCﾃﾞ-ﾀﾌｧｲﾙ(*.NC)", "*.NC"}};
        title = en ? "Save NC-data" : "NCデータを保存";
        break;
    case kSaveDialogPicture:
        filters = {en ? FileFilter{"Image File(*.PNG)", "*.PNG"} : FileFilter{"画像ﾌｧｲﾙ(*.PNG)", "*.PNG"}};
        title = en ? "Save Image" : "画像保存";
        break;
    default: break;
    }
}

// The dialog's own labels in Japanese mode, as the system's dialog shows them on a Japanese
// desktop; English mode keeps the toolkit's.
void japanese_labels(FileDialogRequest& request)
{
    if (ui_english()) return;
    if (request.ok_label.empty()) request.ok_label = request.mode == FileDialogMode::Save ? "保存(&S)" : "開く(&O)";
    request.cancel_label = "キャンセル";
    request.look_in_label = "ファイルの場所:";
    request.file_name_label = "ファイル名(&N):";
    request.file_type_label = "ファイルの種類:";
}

// Runs the dialog, or in batch mode logs it and answers Cancel. Returns 1 with `chosen` filled.
int run_file_dialog(App& app, FileDialogRequest& request, FileDialogResult& chosen)
{
    if (app_batch(app)) {
        app_dialog_cancelled_in_batch(app, request.title.empty() ? request.filters.front().description : request.title);
        return 0;
    }
    japanese_labels(request);
    // The settings name folders like "./" relative to the current folder at start-up, not to
    // wherever the process happens to stand.
    if (!request.folder.empty() && !path_is_separator(request.folder.front()) && !app.settings.paths.currentDir.empty())
        request.folder = txt_path_join(app.settings.paths.currentDir, request.folder);
    return app.platform.file_dialog(request, chosen);
}

}  // namespace

std::string sys_path_directory(std::string_view path)
{
    size_t end = path.size();
    while (end > 0 && !path_is_separator(path[end - 1])) --end;
    return std::string(path.substr(0, end));
}

int sys_ext_in_list(int32_t present, std::string_view name, std::string_view list)
{
    if (present == 0) return 0;
    while (!list.empty()) {
        const size_t semi = list.find(';');
        const std::string_view ext = list.substr(0, semi);
        if (!ext.empty() && ends_with_nocase(name, ext)) return 1;
        if (semi == std::string_view::npos) break;
        list.remove_prefix(semi + 1);
    }
    return 0;
}

std::string sys_ext_list_to_pattern(std::string_view list)
{
    if (list.find(';') == std::string_view::npos) return "*" + std::string(list);
    std::string out;
    for (char c : list) {
        if (c == '.') out += '*';
        out += c;
    }
    return out;
}

void dlg_filter_add_plugins(std::vector<FileFilter>& filters, int32_t count, std::span<const PluginFileKind> slots)
{
    for (size_t slot = 0; slot < slots.size() && int32_t(slot) < count; ++slot)
        if (slots[slot].loaded) filters.push_back({slots[slot].kind, sys_ext_list_to_pattern(slots[slot].extensions)});
}

int dlg_open_file(App& app, int32_t kind, std::string& folder, std::string& path)
{
    if (kind < kFileToolTable || kind > kFileBasicModel) return 0;
    FileDialogState& st = app.dialogs.files;
    const bool model = kind == kFileWork || kind == kFileBasicModel;
    FileDialogRequest request;
    open_kind(kind, request.filters, request.title);
    if (model) dlg_filter_add_plugins(request.filters, 3, st.load_plugins);
    // Only the model dialogs keep the filter chosen; the others open on their first.
    request.initial_filter = model ? st.open_filter[size_t(kind)] : 1;
    request.folder = folder;
    request.must_exist = true;
    request.ok_label = special_load_label(st);
    request.resizable = !request.ok_label.empty();

    FileDialogResult chosen;
    if (!run_file_dialog(app, request, chosen)) return 0;
    path = chosen.path;
    folder = sys_path_directory(path);
    if (model) st.open_filter[size_t(kind)] = chosen.filter;
    return 1;
}

int dlg_save_file(App& app, int32_t kind, std::string& folder, std::string& path)
{
    if (kind < kSaveDialogWork || kind > kSaveDialogPicture) return 0;
    FileDialogState& st = app.dialogs.files;
    FileDialogRequest request;
    request.mode = FileDialogMode::Save;
    save_kind(kind, request.filters, request.title);
    if (kind == kSaveDialogWork) dlg_filter_add_plugins(request.filters, 3, st.save_plugins);
    request.initial_filter = st.save_filter[size_t(kind)];
    request.folder = folder;
    request.file_name = path;  // passed as it is, a name with a dot too
    request.overwrite_prompt = true;

    FileDialogResult chosen;
    if (!run_file_dialog(app, request, chosen)) return 0;
    path = chosen.path;
    // A name typed without an extension takes the one of the kind's only filter; the work save
    // gives the work's its own filter's, after the dialog.
    if (kind != kSaveDialogWork && sys_path_file_name(path, true).find('.') == std::string::npos)
        path += kind == kSaveDialogNc ? ".nc" : ".png";
    folder = sys_path_directory(path);
    st.save_filter[size_t(kind)] = chosen.filter;
    st.save_kind = chosen.filter;
    return 1;
}

int dlg_open_nc_file(App& app, std::string& folder, std::string& path)
{
    FileDialogState& st = app.dialogs.files;
    const bool en = ui_english();
    const std::string pattern = path;
    const std::string own = en ? "user specified files" : "ユーザー指定";
    std::vector<FileFilter> fixed;
    if (en) fixed = {{"NC-File(*.NC)", "*.NC"}, {"All(*.*)", "*.*"}};
    else fixed = {{"NCファイル(*.NC)", "*.NC"}, {"すべてのﾌｧｲﾙ(*.*)", "*.*"}};
    dlg_filter_add_plugins(fixed, 3, st.read_plugins);

    FileDialogRequest request;
    if (app.state.vista_class) {
        // The user's pattern is the first filter of the list.
        request.filters.push_back({own + "(" + pattern + ")", pattern});
        request.filters.insert(request.filters.end(), fixed.begin(), fixed.end());
    } else {
        request.custom = {own, pattern};
        request.filters = std::move(fixed);
    }
    request.initial_filter = st.nc_filter;
    request.title = en ? "NC DATA FILE" : "NCデータファイル";
    request.folder = folder;
    request.must_exist = true;

    FileDialogResult chosen;
    if (!run_file_dialog(app, request, chosen)) return 0;
    path = chosen.path;
    folder = sys_path_directory(path);
    st.nc_filter = chosen.filter;
    return 1;
}
