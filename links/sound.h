// The sound effects: twenty wave images read once into memory, and a player of one voice that
// plays them (once, once to its end, looped) or stops. The images are outside input: each is
// checked before it is kept, and a bad or missing file leaves its slot empty.
#pragma once
#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

constexpr int32_t kSoundSlotCount = 20;
constexpr size_t kSoundMaxFileBytes = size_t(16) << 20;  // 16 MiB

// The slots in order; kSoundFiles names their files.
enum SoundSlot : int32_t {
    kSndAircut1 = 0, kSndCutting1, kSndGrinder1, kSndGrinder2, kSndGrindoff, kSndHake, kSndHera1, kSndHera2,
    kSndHeraoku, kSndKanoku, kSndPaper, kSndPaperoku, kSndPi, kSndPokin, kSndToolchg, kSndPress, kSndTouch,
    kSndWelding, kSndWeldoku, kSndWorkset,
};
extern const std::array<std::string_view, kSoundSlotCount> kSoundFiles;

// The slot of a file name ("toolchg.wav"), or -1.
int32_t snd_slot_of(std::string_view file);

// What a wave image holds, as far as the player needs it.
struct WaveInfo {
    bool ok = false;
    std::string fault;          // why it is refused (for the log line)
    int32_t channels = 0;       // 1 or 2
    int32_t bits = 0;           // 8 or 16
    uint32_t rate = 0;          // samples per second
    uint32_t data_bytes = 0;    // of the data chunk
    uint32_t length_ms = 0;     // the playing time, rounded up
};

// Checks a whole wave file: "RIFF" ... "WAVE", chunks whose sizes stay inside the file (odd
// sizes padded), one PCM "fmt " chunk of 8 or 16 bits, mono or stereo, and a "data" chunk.
WaveInfo snd_check_wave(std::span<const uint8_t> image);

// The wave images. `loaded` records that the files were read (once per program run).
struct SoundBank {
    bool loaded = false;
    std::array<std::vector<uint8_t>, kSoundSlotCount> slots;
    std::array<uint32_t, kSoundSlotCount> length_ms{};
};

using SoundLog = std::function<void(std::string_view)>;

// Reads the twenty files when `sound_on` and not read before: each from `current_dir`, else from
// `program_dir`. A missing file leaves its slot empty quietly; a file that is not a regular file,
// larger than 16 MiB or not a wave the player can play leaves it empty with one log line.
// Returns the number of slots filled by this call.
int32_t snd_load_sounds(SoundBank& bank, bool sound_on, const std::string& current_dir,
                        const std::string& program_dir, const SoundLog& log);

// How a sound is played.
enum class SoundMode : int32_t {
    OnceWaiting = 0,  // to its end before the caller goes on
    Once = 1,         // starts and returns
    Looped = 2,       // repeats until another sound or a stop
};

// One voice. A new sound replaces the one playing; nothing blocks but a waiting play, and that
// one for the wave's length at most.
struct SoundPlayer {
    virtual ~SoundPlayer() = default;
    // Plays the image of `slot` (an empty image plays nothing). Returns true when it played.
    virtual bool play(int32_t slot, std::span<const uint8_t> image, uint32_t length_ms, SoundMode mode) = 0;
    virtual void stop() = 0;   // the sound that plays
    virtual void purge() = 0;  // every sound that plays
    // The alarm: a short tone of the player's own, waited for.
    virtual void alarm() = 0;
    // Stops, and closes the device; a later play opens it again.
    virtual void close() = 0;
};

// The player on SDL's audio. The device opens at the first play; when it cannot, the player
// stays silent, logs one line and every call returns at once.
struct SdlSoundPlayer : SoundPlayer {
    explicit SdlSoundPlayer(SoundLog log = {});
    ~SdlSoundPlayer() override;
    SdlSoundPlayer(const SdlSoundPlayer&) = delete;
    SdlSoundPlayer& operator=(const SdlSoundPlayer&) = delete;

    bool play(int32_t slot, std::span<const uint8_t> image, uint32_t length_ms, SoundMode mode) override;
    void stop() override;
    void purge() override { stop(); }
    void alarm() override;
    void close() override;

    void set_log(SoundLog log) { log_ = std::move(log); }
    bool device_open() const { return device_ != 0; }
    bool device_failed() const { return failed_; }

    // The voice the audio thread reads. Public for the callback only.
    struct Voice {
        const uint8_t* data = nullptr;
        size_t bytes = 0;
        size_t pos = 0;
        bool loop = false;
        std::atomic<bool> done{true};
    };

private:
    bool open_device();
    void no_device_line();
    // The image of `slot` converted to the device's format, decoded on first use; null when it
    // cannot be decoded.
    const std::vector<uint8_t>* decoded(int32_t slot, std::span<const uint8_t> image);
    void start(const std::vector<uint8_t>& samples, bool loop);
    void wait_until_done(uint32_t length_ms);

    SoundLog log_;
    uint32_t device_ = 0;
    bool failed_ = false;
    bool sdl_inited_ = false;
    int32_t device_rate_ = 0;
    struct Decoded {
        const uint8_t* from = nullptr;  // the image it was decoded from
        size_t from_bytes = 0;
        std::vector<uint8_t> samples;   // empty: the image cannot be decoded
    };
    std::array<Decoded, kSoundSlotCount + 1> decoded_;  // the last one for an image of no slot
    std::vector<uint8_t> tone_;
    Voice voice_;
};

// Stops the player, closes its device, then frees the images (when they were read).
void snd_free_sounds(SoundBank& bank, SoundPlayer& player);
