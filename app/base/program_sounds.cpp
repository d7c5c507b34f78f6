// The program's sounds; see program_sounds.h.
#include "app/base/program_sounds.h"

#include "app/shell/app.h"

namespace {

bool sound_on(const App& app) { return app.settings.define.sound_on != 0; }

}  // namespace

void app_snd_load(App& app)
{
    const AppPaths& paths = app.settings.paths;
    snd_load_sounds(app.sound_bank, sound_on(app), paths.currentDir, paths.programDir,
                    [&app](std::string_view line) { app.messages.log_entry(line); });
}

// SOUND is not tested here, so images and device are released even if the setting was switched off
// after loading. The player must still exist at this point.
void app_snd_free(App& app) { snd_free_sounds(app.sound_bank, *app.sound); }

bool app_snd_play(App& app, int32_t slot, SoundMode mode)
{
    // The range is tested before the slot is used as an index, because a negative slot cast to
    // size_t would reach far outside the bank.
    if (!sound_on(app) || slot < 0 || slot >= kSoundSlotCount) return false;
    const SoundBank& bank = app.sound_bank;
    const std::vector<uint8_t>& image = bank.slots[size_t(slot)];
    if (image.empty()) return false;
    return app.sound->play(slot, image, bank.length_ms[size_t(slot)], mode);
}

bool app_snd_play_file(App& app, std::string_view file, SoundMode mode)
{
    return app_snd_play(app, snd_slot_of(file), mode);
}

void app_snd_stop(App& app)
{
    // With SOUND off the player is not touched at all.
    if (sound_on(app)) app.sound->stop();
}

void app_snd_purge(App& app)
{
    if (sound_on(app)) app.sound->purge();
}

void app_snd_alarm(App& app)
{
    if (sound_on(app)) app.sound->alarm();
}

