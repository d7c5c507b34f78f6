// The links of this build; see app_links.h.
#include "app/app_links.h"

#include "app/app.h"
#include "app/batch.h"

// Answers an editor request with the notice that this service is not built, and passes sound
// requests to the App's player.
void CoreLinks::ext_shell_open(const std::string&, const std::string&)
{
    app_service_not_built(app, AppService::EditorLink);
}

int CoreLinks::snd_play(std::string_view name, bool wait)
{
    return app_snd_play_file(app, name, wait ? SoundMode::OnceWaiting : SoundMode::Once) ? 1 : 0;
}

void CoreLinks::snd_stop_all() { app_snd_stop(app); }
