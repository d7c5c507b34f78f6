// The wave checks, the loading of the twenty images and the SDL player on the silent driver.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "links/sound.h"
#include "tests/test_util.h"

namespace {

// Low byte first, as RIFF files store numbers: 1000 (0x3E8) becomes E8 03 00 00.
void put32(std::string& s, uint32_t v)
{
    for (int i = 0; i < 4; ++i) s += char((v >> (8 * i)) & 0xFF);
}
void put16(std::string& s, uint16_t v)
{
    s += char(v & 0xFF);
    s += char(v >> 8);
}

// The size field counts the body without the pad byte. "LIST" with "abc" names 3 bytes but takes 8
// + 3 + 1 = 12, or 11 with pad off. The id must have four characters, since nothing here fills it
// up.
std::string chunk(std::string_view id, std::string_view body, bool pad = true)
{
    std::string c(id);
    put32(c, uint32_t(body.size()));
    c += body;
    if (pad && (body.size() & 1)) c += '\0';
    return c;
}

// The 16 bytes of a plain format chunk; tag 1 is uncompressed PCM. The byte rate and the frame
// size are worked out from the rest: 2 channels of 16 bits at 44100 give 176400 bytes a second and
// 4 bytes a frame.
std::string fmt_body(uint16_t channels, uint16_t bits, uint32_t rate = 8000, uint16_t tag = 1)
{
    std::string b;
    put16(b, tag);
    put16(b, channels);
    put32(b, rate);
    put32(b, rate * channels * bits / 8);
    put16(b, uint16_t(channels * bits / 8));
    put16(b, bits);
    return b;
}

std::string riff(const std::string& chunks)
{
    std::string w = "RIFF";
    // The size counts from "WAVE" on, so it is 8 less than the length of the whole file.
    put32(w, uint32_t(4 + chunks.size()));
    return w + "WAVE" + chunks;
}

// A wave of `ms` milliseconds of a quiet square wave.
std::string wave(uint16_t channels, uint16_t bits, uint32_t ms, uint32_t rate = 8000)
{
    // Frames and not bytes, so stereo and 16 bits lengthen the data but not the time: 300 ms at
    // 44100 are 13230 frames, 52920 bytes when both apply.
    const size_t frames = size_t(rate) * ms / 1000;
    std::string data(frames * channels * bits / 8, '\0');
    for (size_t i = 0; i < data.size(); ++i) data[i] = char((i / 16) % 2 ? 0x30 : 0x10);
    return riff(chunk("fmt ", fmt_body(channels, bits, rate)) + chunk("data", data));
}

// The span only points into the string, which must therefore outlive every use of it; the tests
// keep their waves in named variables for this.
std::span<const uint8_t> bytes(const std::string& s) { return {reinterpret_cast<const uint8_t*>(s.data()), s.size()}; }

}  // namespace

TEST(WaveCheck, AcceptsPlayableFormsAndRefusesBrokenOnes)
{
    // 400 bytes of 8-bit mono at 8000 a second are the 50 ms expected of the padded case below.
    const std::string data400(400, '\x20');
    // A LIST chunk of odd size before the data: its pad byte must be skipped.
    const std::string oddPadded = riff(chunk("fmt ", fmt_body(1, 8)) + chunk("LIST", "abc") + chunk("data", data400));
    // The same without its pad byte: the data chunk's id is read one byte off.
    const std::string oddUnpadded =
        riff(chunk("fmt ", fmt_body(1, 8)) + chunk("LIST", "abc", false) + chunk("data", data400));
    std::string truncatedData = riff(chunk("fmt ", fmt_body(1, 16)) + chunk("data", data400));
    // The RIFF size is left as it was, so it too now reaches 100 bytes past the end.
    truncatedData.resize(truncatedData.size() - 100);  // the data chunk names 400 bytes, 300 are there
    std::string pastEnd = riff(chunk("fmt ", fmt_body(2, 16)) + chunk("junk", std::string(10, 'x')));
    // The junk chunk claims 1000 bytes; the RIFF size is set to the file so only the chunk is wrong.
    pastEnd[pastEnd.size() - 14] = char(0xE8);
    pastEnd[pastEnd.size() - 13] = char(0x03);
    std::string riffTooLong = wave(1, 8, 10);
    // The file has 124 bytes and a right RIFF size of 116 (0x74); 0x7F makes it 127, which is 11
    // too many.
    riffTooLong[4] = char(0x7F);

    struct Case {
        const char* name;
        std::string image;
        bool ok;
        int32_t channels, bits;
        uint32_t ms;
    };
    const Case cases[] = {
        {"8-bit mono", wave(1, 8, 100), true, 1, 8, 100},
        {"16-bit mono", wave(1, 16, 250), true, 1, 16, 250},
        {"8-bit stereo", wave(2, 8, 50), true, 2, 8, 50},
        {"16-bit stereo", wave(2, 16, 300, 44100), true, 2, 16, 300},
        {"odd chunk padded", oddPadded, true, 1, 8, 50},
        {"odd chunk without its pad", oddUnpadded, false, 0, 0, 0},
        {"truncated data chunk", truncatedData, false, 0, 0, 0},
        {"chunk past the end", pastEnd, false, 0, 0, 0},
        {"RIFF size past the end", riffTooLong, false, 0, 0, 0},
        {"not RIFF", "RIFX" + wave(1, 8, 10).substr(4), false, 0, 0, 0},
        {"no data", riff(chunk("fmt ", fmt_body(1, 8))), false, 0, 0, 0},
        {"data before fmt", riff(chunk("data", data400) + chunk("fmt ", fmt_body(1, 8))), false, 0, 0, 0},
        {"24 bits", riff(chunk("fmt ", fmt_body(1, 24)) + chunk("data", data400)), false, 0, 0, 0},
        {"compressed", riff(chunk("fmt ", fmt_body(1, 8, 8000, 2)) + chunk("data", data400)), false, 0, 0, 0},
        {"six channels", riff(chunk("fmt ", fmt_body(6, 16)) + chunk("data", data400)), false, 0, 0, 0},
        {"short fmt", riff(chunk("fmt ", "\x01\x00\x01\x00") + chunk("data", data400)), false, 0, 0, 0},
        {"empty", "", false, 0, 0, 0},
    };
    for (const Case& c : cases) {
        const WaveInfo w = snd_check_wave(bytes(c.image));
        EXPECT_EQ(w.ok, c.ok) << c.name << ": " << w.fault;
        // A refusal must give its reason. The zeros in the refused cases are fillers and are not
        // compared.
        if (!c.ok) {
            EXPECT_FALSE(w.fault.empty()) << c.name;
            continue;
        }
        EXPECT_EQ(w.channels, c.channels) << c.name;
        EXPECT_EQ(w.bits, c.bits) << c.name;
        EXPECT_EQ(w.length_ms, c.ms) << c.name;
    }
}

TEST(SoundLoading, CurrentFolderWinsProgramFolderFillsInBadFilesAreLoggedOnce)
{
    TempDir cur, prog;
    write_file(cur.file("toolchg.wav"), wave(1, 8, 100));    // both: the current folder's
    write_file(prog.file("toolchg.wav"), wave(1, 8, 200));
    write_file(prog.file("workset.wav"), wave(2, 16, 40));   // only in the program folder
    write_file(cur.file("pi.wav"), "not a wave at all");     // bad: the slot stays empty
    std::string big(size_t(20) << 20, '\0');                 // 20 MiB: refused unread
    write_file(cur.file("press.wav"), riff(chunk("fmt ", fmt_body(1, 8)) + chunk("data", big)));
    std::filesystem::create_directory(cur.file("touch.wav"));  // a folder of that name

    std::vector<std::string> log;
    SoundBank bank;
    // The call with sound off must leave loaded unset, or the next one would take the bank for
    // read and fill nothing.
    EXPECT_EQ(snd_load_sounds(bank, false, cur.dir(), prog.dir(), [&](std::string_view l) { log.emplace_back(l); }), 0);
    EXPECT_FALSE(bank.loaded) << "SOUND OFF reads nothing";

    // The result counts the slots filled: toolchg and workset.
    EXPECT_EQ(snd_load_sounds(bank, true, cur.dir(), prog.dir(), [&](std::string_view l) { log.emplace_back(l); }), 2);
    EXPECT_TRUE(bank.loaded);
    EXPECT_EQ(bank.length_ms[kSndToolchg], 100u) << "the current folder's file wins";
    EXPECT_EQ(bank.length_ms[kSndWorkset], 40u);
    // Three bad files and one that is missing leave the same empty slot; only the log tells them
    // apart.
    for (int32_t s : {int32_t(kSndPi), int32_t(kSndPress), int32_t(kSndTouch), int32_t(kSndAircut1)})
        EXPECT_TRUE(bank.slots[size_t(s)].empty()) << kSoundFiles[size_t(s)];
    // Fatal, because the next lines index the log. It is shared with the call made with sound off,
    // so that one must have added nothing.
    ASSERT_EQ(log.size(), 3u) << "one line per bad file, none for a missing one";
    EXPECT_NE(log[0].find("pi.wav"), std::string::npos);
    EXPECT_NE(log[1].find("press.wav"), std::string::npos);
    EXPECT_NE(log[2].find("touch.wav"), std::string::npos);

    // Read once: a file that appears later is not read again.
    write_file(cur.file("aircut1.wav"), wave(1, 8, 10));
    // The result counts what this call read, not what the bank holds, hence 0 although two slots
    // are full.
    EXPECT_EQ(snd_load_sounds(bank, true, cur.dir(), prog.dir(), {}), 0);
    EXPECT_TRUE(bank.slots[kSndAircut1].empty());
    EXPECT_EQ(snd_slot_of("workset.wav"), int32_t(kSndWorkset));
    EXPECT_EQ(snd_slot_of("nothing.wav"), -1);
}

TEST(SdlPlayer, PlaysEveryFormAndAWaitingPlayEndsByTheClock)
{
    std::vector<std::string> log;
    // The callback writes to log by reference, so log is declared before the player and outlives
    // it.
    SdlSoundPlayer player([&](std::string_view l) { log.emplace_back(l); });
    // The forms differ in channels, bits and rate, and are played one after another with no wait,
    // so the player must take a change of form while an earlier sound may still be running.
    const std::string forms[] = {wave(1, 8, 60), wave(2, 8, 60), wave(1, 16, 60, 22050), wave(2, 16, 60, 48000)};
    for (size_t i = 0; i < std::size(forms); ++i)
        EXPECT_TRUE(player.play(int32_t(i), bytes(forms[i]), 60, SoundMode::Once)) << i;
    EXPECT_TRUE(player.device_open());
    // A looped sound has no end of its own, so the purge comes while it is still being played.
    EXPECT_TRUE(player.play(kSndAircut1, bytes(forms[0]), 60, SoundMode::Looped));
    player.purge();
    EXPECT_FALSE(player.play(kSndPi, {}, 0, SoundMode::OnceWaiting)) << "an empty slot plays nothing";

    // A waiting play waits, and its wait ends: a wait held by a device that never finishes
    // would pass the 30 s far beyond any machine's load.
    const std::string tenth = wave(1, 16, 300);
    const auto t0 = std::chrono::steady_clock::now();
    EXPECT_TRUE(player.play(kSndToolchg, bytes(tenth), 300, SoundMode::OnceWaiting));
    const auto waited = std::chrono::steady_clock::now() - t0;
    EXPECT_LT(waited, std::chrono::seconds(30));
    // The lower bound is well under the 300 ms of the wave, to leave room for timing differences
    // while still failing a play that returns at once.
    EXPECT_GE(waited, std::chrono::milliseconds(100)) << "a waiting play waits";

    const auto a0 = std::chrono::steady_clock::now();
    player.alarm();
    EXPECT_LT(std::chrono::steady_clock::now() - a0, std::chrono::seconds(30));
    player.close();
    EXPECT_FALSE(player.device_open());
    // The streamed part runs only when the check fails, so front() is never called on an empty
    // log.
    EXPECT_TRUE(log.empty()) << log.front();
}

TEST(SdlPlayer, ADriverThatCannotOpenIsSilentWithOneLogLine)
{
    const char* before = std::getenv("SDL_AUDIODRIVER");
    // A copy, because setenv may invalidate the pointer getenv returned.
    const std::string saved = before ? before : "";
    // Set before the player exists, so whenever it opens its device it finds this driver name.
    setenv("SDL_AUDIODRIVER", "no-such-driver", 1);
    std::vector<std::string> log;
    {
        SdlSoundPlayer player([&](std::string_view l) { log.emplace_back(l); });
        const std::string w = wave(1, 8, 300);
        const auto t0 = std::chrono::steady_clock::now();
        EXPECT_FALSE(player.play(kSndToolchg, bytes(w), 300, SoundMode::OnceWaiting));
        EXPECT_FALSE(player.play(kSndToolchg, bytes(w), 300, SoundMode::Looped));
        player.alarm();
        player.stop();
        // Had they waited, the play and the alarm would have taken 300 ms and 250 ms.
        EXPECT_LT(std::chrono::steady_clock::now() - t0, std::chrono::milliseconds(550)) << "nothing waits";
        EXPECT_TRUE(player.device_failed());
    }
    // A variable that was not set is removed again, since an empty value is not the same as none.
    if (before) setenv("SDL_AUDIODRIVER", saved.c_str(), 1);
    else unsetenv("SDL_AUDIODRIVER");
    // Two plays, an alarm and a stop share one line: the failure is remembered and not reported
    // again.
    EXPECT_EQ(log.size(), 1u);
}

TEST(SoundLoading, FreeingClosesThePlayerFirst)
{
    // Stands in for a real player and notes, at the moment of close(), whether the bank still
    // holds its data. A player may still be reading a slot's bytes until it is closed, so the
    // order matters.
    struct Recorder : SoundPlayer {
        // Neither pointer is owned or has a start value; both must be set before snd_free_sounds
        // calls close().
        std::vector<std::string>* order;
        const SoundBank* bank;
        bool play(int32_t, std::span<const uint8_t>, uint32_t, SoundMode) override { return true; }
        void stop() override {}
        void purge() override {}
        void alarm() override {}
        void close() override { order->push_back(bank->slots[kSndToolchg].empty() ? "close after free" : "close"); }
    };
    TempDir cur;
    write_file(cur.file("toolchg.wav"), wave(1, 8, 20));
    SoundBank bank;
    snd_load_sounds(bank, true, cur.dir(), "", {});
    std::vector<std::string> order;
    Recorder r;
    r.order = &order;
    r.bank = &bank;
    snd_free_sounds(bank, r);
    // Comparing the whole list also proves that close() was called exactly once.
    EXPECT_EQ(order, std::vector<std::string>{"close"});
    EXPECT_TRUE(bank.slots[kSndToolchg].empty());
}
