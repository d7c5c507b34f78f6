// The sounds as a test hears them: a player that records its calls, and a small wave file the
// program reads as a sound.
#pragma once
#include <span>
#include <string>
#include <vector>

#include "links/sound.h"

// A player that records what it is asked: "toolchg.wav waiting", "purge", ...
struct RecordingPlayer : SoundPlayer {
    std::vector<std::string> calls;
    bool play(int32_t slot, std::span<const uint8_t> image, uint32_t, SoundMode mode) override
    {
        if (image.empty()) return false;
        const char* how = mode == SoundMode::OnceWaiting ? " waiting" : mode == SoundMode::Once ? " once" : " looped";
        calls.push_back(std::string(kSoundFiles[size_t(slot)]) + how);
        return true;
    }
    void stop() override { calls.push_back("stop"); }
    void purge() override { calls.push_back("purge"); }
    void alarm() override { calls.push_back("alarm"); }
    void close() override { calls.push_back("close"); }
};

// A wave of 20 ms, 8-bit mono.
inline std::string small_wave()
{
    auto le = [](std::string& s, uint32_t v, int n) {
        for (int i = 0; i < n; ++i) s += char((v >> (8 * i)) & 0xFF);
    };
    std::string fmt, w = "RIFF";
    le(fmt, 1, 2), le(fmt, 1, 2), le(fmt, 8000, 4), le(fmt, 8000, 4), le(fmt, 1, 2), le(fmt, 8, 2);
    const std::string data(160, '\x80');
    le(w, uint32_t(4 + 8 + fmt.size() + 8 + data.size()), 4);
    w += "WAVEfmt ";
    le(w, uint32_t(fmt.size()), 4);
    w += fmt + "data";
    le(w, uint32_t(data.size()), 4);
    return w + data;
}

