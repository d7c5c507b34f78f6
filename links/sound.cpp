// The wave images and their checks; see sound.h.
#include "links/sound.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "core/lang.h"
#include "core/textio.h"

// Loads a fixed set of wave files into a SoundBank and vets each one before it is kept.
// snd_load_sounds looks in the current folder and then the program folder, read_image fetches the
// bytes under a size limit, and snd_check_wave walks the RIFF chunks and works out the playing
// time. The position of a name in this table is its slot number in the bank, so reordering the
// names renumbers the sounds. Files that are absent are skipped silently, while unusable ones go
// to the log.
const std::array<std::string_view, kSoundSlotCount> kSoundFiles = {
    "aircut1.wav", "cutting1.wav", "grinder1.wav", "grinder2.wav", "grindoff.wav", "hake.wav",    "hera1.wav",
    "hera2.wav",   "heraoku.wav",  "kanoku.wav",   "paper.wav",    "paperoku.wav", "pi.wav",      "pokin.wav",
    "toolchg.wav", "press.wav",    "touch.wav",    "welding.wav",  "weldoku.wav",  "workset.wav",
};

int32_t snd_slot_of(std::string_view file)
{
    for (int32_t i = 0; i < kSoundSlotCount; ++i)
        if (kSoundFiles[size_t(i)] == file) return i;
    return -1;
}

namespace {

// Each byte is widened to unsigned before its shift, so a top byte of 0x80 or more does not reach
// a sign bit.
uint32_t le32(const uint8_t* p) { return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24; }
uint16_t le16(const uint8_t* p) { return uint16_t(p[0] | p[1] << 8); }

// Starts from a fresh WaveInfo, so fields already read from a faulty image are not handed out.
WaveInfo refuse(std::string why)
{
    WaveInfo w;
    w.fault = std::move(why);
    return w;
}

// Missing lets the caller look in the next folder; Refused ends the search and is reported with a
// reason.
enum class ReadResult { Ok, Missing, Refused };

// Reads a regular file of at most kSoundMaxFileBytes whole. Nothing blocks: a FIFO or a device
// in its place is refused without being read.
ReadResult read_image(const std::string& path, std::vector<uint8_t>& out, std::string& why)
{
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        if (errno == ENOENT || errno == ENOTDIR) return ReadResult::Missing;
        why = "cannot be opened";
        return ReadResult::Refused;
    }
    struct stat st{};
    ReadResult r = ReadResult::Ok;
    // Asked of the open descriptor rather than the path, so the answer concerns the very file that
    // is read.
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        why = "is not a regular file";
        r = ReadResult::Refused;
    } else if (uint64_t(st.st_size) > kSoundMaxFileBytes) {
        why = "is larger than 16 MiB";
        r = ReadResult::Refused;
    } else {
        out.assign(size_t(st.st_size), 0);
        size_t got = 0;
        // One read may deliver less than asked, so it goes on until the buffer is full. An end of
        // file before that, as when the file shrank meanwhile, leaves got short and the image is
        // dropped.
        while (got < out.size()) {
            const ssize_t n = ::read(fd, out.data() + got, out.size() - got);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) break;
            got += size_t(n);
        }
        if (got != out.size()) {
            why = "cannot be read whole";
            out.clear();
            r = ReadResult::Refused;
        }
    }
    ::close(fd);
    return r;
}

}  // namespace

WaveInfo snd_check_wave(std::span<const uint8_t> image)
{
    const size_t n = image.size();
    if (n > kSoundMaxFileBytes) return refuse("larger than 16 MiB");
    if (n < 12 || std::string_view(reinterpret_cast<const char*>(image.data()), 4) != "RIFF" ||
        std::string_view(reinterpret_cast<const char*>(image.data()) + 8, 4) != "WAVE")
        return refuse("not a RIFF WAVE file");
    const uint8_t* p = image.data();
    // The stored size leaves out the first 8 bytes: a 44-byte file holds 36. The sum is 64 bits
    // wide so that a huge size cannot wrap round and pass the test.
    const uint64_t riffEnd = 8 + uint64_t(le32(p + 4));
    if (riffEnd > n) return refuse("the RIFF size runs past the end of the file");

    WaveInfo w;
    bool haveFmt = false, haveData = false;
    uint32_t blockAlign = 0;
    uint64_t at = 12;
    // Needs a whole 8-byte chunk header and stops at the first data chunk; later chunks are not
    // examined.
    while (at + 8 <= riffEnd && !haveData) {
        const std::string_view id(reinterpret_cast<const char*>(p + at), 4);
        const uint64_t size = le32(p + at + 4);
        const uint64_t body = at + 8;
        if (body + size > riffEnd) return refuse("the chunk \"" + std::string(id) + "\" runs past the end of the file");
        if (id == "fmt ") {
            if (size < 16) return refuse("the format chunk is too short");
            const uint16_t tag = le16(p + body);
            w.channels = le16(p + body + 2);
            w.rate = le32(p + body + 4);
            blockAlign = le16(p + body + 12);
            w.bits = le16(p + body + 14);
            if (tag != 1) return refuse("not PCM");
            if (w.channels != 1 && w.channels != 2) return refuse("neither mono nor stereo");
            if (w.bits != 8 && w.bits != 16) return refuse("neither 8 nor 16 bits");
            if (w.rate < 1000 || w.rate > 192000) return refuse("a sampling rate out of range");
            // 16-bit stereo must give 2 * 16 / 8 = 4. Since the product is never 0 here, this also
            // protects the division by blockAlign below.
            if (blockAlign != uint32_t(w.channels * w.bits / 8)) return refuse("a wrong block alignment");
            haveFmt = true;
        } else if (id == "data") {
            if (!haveFmt) return refuse("the data chunk comes before the format chunk");
            w.data_bytes = uint32_t(size);
            haveData = true;
        }
        at = body + size + (size & 1);  // chunks are padded to an even size
    }
    if (!haveFmt) return refuse("no format chunk");
    if (!haveData) return refuse("no data chunk");
    const uint64_t frames = w.data_bytes / blockAlign;
    // Rounded up, so the length is not understated: 100 frames at 44100 Hz last 2.27 ms and give
    // 3.
    w.length_ms = uint32_t((frames * 1000 + w.rate - 1) / w.rate);
    w.ok = true;
    return w;
}

int32_t snd_load_sounds(SoundBank& bank, bool sound_on, const std::string& current_dir,
                        const std::string& program_dir, const SoundLog& log)
{
    if (!sound_on || bank.loaded) return 0;
    // Set before any file is read, so files that fail are not tried again by a later call.
    bank.loaded = true;
    int32_t filled = 0;
    for (int32_t i = 0; i < kSoundSlotCount; ++i) {
        const std::string name(kSoundFiles[size_t(i)]);
        std::vector<uint8_t> image;
        std::string why;
        std::string path = txt_path_join(current_dir, name);
        ReadResult r = read_image(path, image, why);
        // Only a missing file leads to the program folder. One that is present but refused in the
        // current folder is logged and hides the other copy.
        if (r == ReadResult::Missing && !program_dir.empty()) {
            path = txt_path_join(program_dir, name);
            r = read_image(path, image, why);
        }
        if (r == ReadResult::Missing) continue;
        if (r == ReadResult::Ok) {
            const WaveInfo w = snd_check_wave(image);
            if (w.ok) {
                bank.slots[size_t(i)] = std::move(image);
                bank.length_ms[size_t(i)] = w.length_ms;
                ++filled;
                continue;
            }
            why = "is not a playable wave file: " + w.fault;
        }
        if (log)
            log(ui_english() ? "The sound file " + path + " " + why + "; it is not played."
                             : "効果音ファイル " + path + " は再生できません（" + why + "）。");
    }
    return filled;
}

void snd_free_sounds(SoundBank& bank, SoundPlayer& player)
{
    // Comes before the images are freed, and runs even when no sounds were loaded.
    player.close();
    if (!bank.loaded) return;
    // Swapping with an empty vector gives the memory back, where clear would keep the capacity.
    for (auto& s : bank.slots) std::vector<uint8_t>().swap(s);
    bank.length_ms = {};
}
