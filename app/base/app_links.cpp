// The links of this build; see app_links.h.
#include "app/base/app_links.h"

#include <algorithm>
#include <cstdlib>

#include "app/shell/app.h"
#include "app/base/batch.h"
#include "core/lang.h"
#include "platform/profile.h"

// Connects the program to its external editor and its sounds. The constructor gives the editor
// link three callbacks: starting a process, telling that the start failed, and reading the option
// text again; the methods then pass the link the current settings, line and progress. The
// callbacks hold this object's address, so a copy of it would still call back into the first one,
// which must outlive them.
CoreLinks::CoreLinks(App& a) : app(a)
{
    editor.spawn = [this](const std::vector<std::string>& argv) { return app.platform.spawn(argv, {}) != 0; };
    editor.cannot_start = [this](const std::string& name) {
        const std::string text = ui_english() ? "The editor program \"" + name + "\" cannot be started."
                                              : "エディタープログラム「" + name + "」を起動できません。";
        if (app_unattended(app)) app.messages.log_entry(text);
        else app.messages.message_box(text, ui_text("エディター", "Editor"));
    };
    // The option is read from the settings file at each call, so an edit made while the program
    // runs takes effect; without the entry, "%1" is used.
    editor.reread_option = [this] {
        ProfileFile profile;
        profile_load(profile, app.settings.paths.settingsPath);
        return profile_get_string(profile, "ExecEditor", "EXEC_OPTION", "%1");
    };
}

// The 64-bit argument is held within 0 to INT32_MAX before it is narrowed: -5 becomes 0, and
// 3000000000 becomes 2147483647 instead of wrapping to a negative number.
void CoreLinks::ext_jump_to_line(int32_t line, int64_t argument)
{
    ::ext_jump_to_line(editor, app.settings.editor.editor_kind, line, int32_t(std::clamp<int64_t>(argument, 0, INT32_MAX)));
}

void CoreLinks::ext_follow_line(int32_t line)
{
    const uint64_t progress = app.run.progress.progress_counter;
    ::ext_follow_line(editor, line, int32_t(std::min<uint64_t>(progress, INT32_MAX)));
}

bool CoreLinks::ext_shell_open(const std::string& program, const std::string& path)
{
    return ::ext_shell_open(editor, program, path);
}

void CoreLinks::ext_open_nc_in_editor()
{
    EditorSettings& e = app.settings.editor;
    const int32_t picked = app.panel.state.panel_picked_line;
    const int32_t line = picked != 0 ? std::abs(picked) : app.nc.nc_line_count;
    ::ext_open_nc_in_editor(editor, e.exec_program, e.exec_option, e.editor_kind, e.exec_macro_no, e.exec_macro_name,
                            app.nc.nc_path, line);
}

void CoreLinks::ext_close_editor()
{
    if (editor.connected) ::ext_close_editor(editor, app.settings.editor.editor_kind);
}

int CoreLinks::snd_play(std::string_view name, bool wait)
{
    return app_snd_play_file(app, name, wait ? SoundMode::OnceWaiting : SoundMode::Once) ? 1 : 0;
}

void CoreLinks::snd_stop_all() { app_snd_stop(app); }
