// The player of one voice on SDL's audio; see sound.h.
#include <SDL.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <thread>

#include "core/lang.h"
#include "links/sound.h"

namespace {

constexpr int kDeviceRate = 44100;
constexpr int kDeviceChannels = 2;
// Serves both as the length of the tone and as the limit of the wait for it.
constexpr uint32_t kAlarmMs = 250;
constexpr double kAlarmHz = 880.0;

// The audio thread: copies the voice into the stream, silence after its end.
void fill(void* user, Uint8* stream, int len)
{
    // SDL holds the device lock while this callback runs, so start() and stop(), which change the
    // voice under that lock, never do so in the middle of a copy.
    auto& v = *static_cast<SdlSoundPlayer::Voice*>(user);
    size_t want = size_t(len);
    Uint8* out = stream;
    // Zero is silence in signed 16-bit samples, so each early return below leaves the rest of the
    // buffer silent.
    std::memset(stream, 0, want);
    if (v.done.load(std::memory_order_relaxed) || !v.data || v.bytes == 0) return;
    while (want > 0) {
        if (v.pos >= v.bytes) {
            if (!v.loop) {
                v.done.store(true, std::memory_order_release);
                return;
            }
            // Wrapping inside the buffer repeats the sound without a gap. The test for zero bytes
            // above keeps this loop from spinning.
            v.pos = 0;
        }
        // With a voice of 6000 bytes and buffers of 4096, the first call copies 4096 and the
        // second 1904; the remaining 2192 stay silent and the voice is done.
        const size_t n = std::min(want, v.bytes - v.pos);
        std::memcpy(out, v.data + v.pos, n);
        v.pos += n;
        out += n;
        want -= n;
    }
    // A sound that ends exactly with the buffer is reported now, not one callback later, so a
    // waiting play returns sooner.
    if (!v.loop && v.pos >= v.bytes) v.done.store(true, std::memory_order_release);
}

}  // namespace

SdlSoundPlayer::SdlSoundPlayer(SoundLog log) : log_(std::move(log)) {}

void SdlSoundPlayer::no_device_line()
{
    if (!log_) return;
    const std::string why = SDL_GetError();
    log_(ui_english() ? "No audio device: the sounds stay silent (" + why + ")."
                      : "オーディオデバイスがありません。効果音は鳴りません（" + why + "）。");
}

SdlSoundPlayer::~SdlSoundPlayer() { close(); }

bool SdlSoundPlayer::open_device()
{
    if (device_) return true;
    // A failure is final for this player: close() does not clear the flag, so later calls return
    // here without a second log line.
    if (failed_) return false;
    if (!sdl_inited_) {
        if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
            failed_ = true;
            no_device_line();
            return false;
        }
        sdl_inited_ = true;
    }
    SDL_AudioSpec want{};
    want.freq = kDeviceRate;
    want.format = AUDIO_S16SYS;
    want.channels = kDeviceChannels;
    want.samples = 1024;
    want.callback = fill;
    want.userdata = &voice_;
    SDL_AudioSpec have{};
    // No format changes are allowed, so SDL converts for the hardware itself and fill() can count
    // on 16-bit stereo.
    device_ = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
    if (device_ == 0) {
        failed_ = true;
        // Logged before the subsystem is shut down, while SDL's error text still belongs to the
        // failed open.
        no_device_line();
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        sdl_inited_ = false;
        return false;
    }
    device_rate_ = have.freq;
    // SDL opens a device paused. From here the callback runs all the time and writes silence while
    // the voice is done.
    SDL_PauseAudioDevice(device_, 0);
    return true;
}

const std::vector<uint8_t>* SdlSoundPlayer::decoded(int32_t slot, std::span<const uint8_t> image)
{
    Decoded& d = decoded_[slot >= 0 && slot < kSoundSlotCount ? size_t(slot) : size_t(kSoundSlotCount)];
    // An entry is known by the address and size of its image, not by its content. A failed image
    // keeps its empty samples, so it is neither tried nor logged again.
    if (d.from == image.data() && d.from_bytes == image.size()) return d.samples.empty() ? nullptr : &d.samples;
    d.from = image.data();
    d.from_bytes = image.size();
    d.samples.clear();
    SDL_RWops* rw = SDL_RWFromConstMem(image.data(), int(image.size()));
    SDL_AudioSpec spec{};
    Uint8* buf = nullptr;
    Uint32 len = 0;
    if (rw && SDL_LoadWAV_RW(rw, 1, &spec, &buf, &len)) {
        SDL_AudioCVT cvt{};
        if (SDL_BuildAudioCVT(&cvt, spec.format, spec.channels, spec.freq, AUDIO_S16SYS, kDeviceChannels,
                              device_rate_) >= 0) {
            // SDL converts in place, so the buffer needs room for the largest intermediate size;
            // 8-bit mono alone grows fourfold as 16-bit stereo.
            std::vector<uint8_t> work(size_t(len) * size_t(std::max(cvt.len_mult, 1)), 0);
            std::memcpy(work.data(), buf, len);
            cvt.buf = work.data();
            cvt.len = int(len);
            if (cvt.needed == 0 || SDL_ConvertAudio(&cvt) == 0) {
                // Without a conversion len_cvt is not the result's size, so the loaded length
                // counts.
                work.resize(cvt.needed ? size_t(cvt.len_cvt) : size_t(len));
                d.samples = std::move(work);
            }
        }
        SDL_FreeWAV(buf);
    }
    if (d.samples.empty() && log_)
        log_(ui_english() ? "A sound image cannot be decoded; it is not played." : "効果音を復号できないため再生しません。");
    return d.samples.empty() ? nullptr : &d.samples;
}

void SdlSoundPlayer::start(const std::vector<uint8_t>& samples, bool loop)
{
    SDL_LockAudioDevice(device_);
    // The voice only borrows the samples: the vector must keep its storage while the voice can be
    // read.
    voice_.data = samples.data();
    voice_.bytes = samples.size() & ~size_t(3);  // whole stereo 16-bit frames
    voice_.pos = 0;
    voice_.loop = loop;
    voice_.done.store(voice_.bytes == 0, std::memory_order_relaxed);
    SDL_UnlockAudioDevice(device_);
}

void SdlSoundPlayer::wait_until_done(uint32_t length_ms)
{
    // The clock ends the wait after the wave's length, so a device that stalls holds nobody.
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(length_ms);
    // The acquire pairs with the release in fill(). Done means that the last bytes were handed to
    // SDL, not that they were heard.
    while (!voice_.done.load(std::memory_order_acquire) && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
}

bool SdlSoundPlayer::play(int32_t slot, std::span<const uint8_t> image, uint32_t length_ms, SoundMode mode)
{
    // The device must be open before decoding, because decoded() converts to device_rate_.
    if (image.empty() || !open_device()) return false;
    const std::vector<uint8_t>* samples = decoded(slot, image);
    if (!samples) return false;
    start(*samples, mode == SoundMode::Looped);
    if (mode == SoundMode::OnceWaiting) wait_until_done(length_ms);
    return true;
}

void SdlSoundPlayer::stop()
{
    if (!device_) return;
    SDL_LockAudioDevice(device_);
    voice_.done.store(true, std::memory_order_relaxed);
    voice_.data = nullptr;
    voice_.bytes = voice_.pos = 0;
    SDL_UnlockAudioDevice(device_);
}

void SdlSoundPlayer::alarm()
{
    if (!open_device()) return;
    if (tone_.empty()) {
        // A short sine with its ends faded, in the device's own format.
        const size_t frames = size_t(device_rate_) * kAlarmMs / 1000;
        // At 44100 Hz this is 11025 frames, or 44100 bytes, with a fade of 1102 frames at each
        // end. The tone is kept until close(), as it depends on the device's rate.
        tone_.assign(frames * kDeviceChannels * sizeof(int16_t), 0);
        auto* s = reinterpret_cast<int16_t*>(tone_.data());
        const size_t fade = frames / 10;
        for (size_t i = 0; i < frames; ++i) {
            double a = 0.3 * std::sin(2.0 * M_PI * kAlarmHz * double(i) / double(device_rate_));
            if (i < fade) a *= double(i) / double(fade);
            if (frames - i < fade) a *= double(frames - i) / double(fade);
            // The peak is 0.3 of full scale, about 9830, so the cast cannot overflow.
            s[2 * i] = s[2 * i + 1] = int16_t(std::lround(a * 32767.0));
        }
    }
    start(tone_, false);
    wait_until_done(kAlarmMs);
}

void SdlSoundPlayer::close()
{
    if (device_) {
        stop();
        // Once this returns the callback no longer runs, so the buffers below may be freed.
        SDL_CloseAudioDevice(device_);
        device_ = 0;
    }
    if (sdl_inited_) {
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        sdl_inited_ = false;
    }
    // A later image could lie at a freed one's address with the same size; dropping the entries
    // keeps it from being taken for the old one.
    for (Decoded& d : decoded_) d = Decoded{};
    tone_.clear();
}
