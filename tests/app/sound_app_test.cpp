// The sounds through the program's own wiring: what is read and when, and what a run plays in
// which order, on a player of the test's that records its calls or on the SDL player itself.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "app/shell/app.h"
#include "core/command_ids.h"
#include "tests/app/app_program.h"
#include "tests/app/sound_util.h"
#include "work/work_files.h"

namespace {

constexpr uint32_t kCmdSound = 32794;

std::string ini(bool sound)
{
    return std::string("[Table]\nTOOL_TABLE=atc.ttl\nCONTROLLER_TABLE=run.ctl\n[OUTPUTdata]\nTarget_LOGdir=$D/\n"
                       "[DMFdata]\nINITIAL SIZE=(0,0,0,10,5,10)\n[Define]\nPITCH(WORK)=0.5\nPITCH(MOVE)=0.5\n"
                       "INTERFERENCE=NO\nARBOR CHECK=NO\nHEIGHT CHECK=NO\nCHIP-W CHECK=NO\nSPINDLE CHECK=NO\nSOUND=") +
           (sound ? "ON\n" : "OFF\n");
}
constexpr const char* kController = "UNIT=0.001\nDECIMAL POINT=NORMAL\nINITIAL PLANE=XY\nEOR=%\nSTOP OPTION=NONE\n";
constexpr const char* kTools = "I1\nMAGAZINE 1\nFLAT 2.2, 20\nLENGTH 50\nMAGAZINE 2\nFLAT 2.2, 20 \"T2\"\nLENGTH 50\n";
// A cut, a tool change in the air, a cut with the second tool.
constexpr const char* kTwoTools = "%\nG01X3.Y2.5Z9.F500\nG01Z12.\nT2M06\nG00X6.Y2.5Z12.\nG01Z9.\nX8.\nG01Z12.\n%\n";

struct SoundProgram : Program {
    explicit SoundProgram(bool sound) : Program({"-D(10,5,10,0,0,0)", "-S(1,2.5,9)", "$D/job.nc"}, ini(sound))
    {
        write_file(dir.file("atc.ttl"), kTools);
        write_file(dir.file("run.ctl"), kController);
        write_file(dir.file("job.nc"), kTwoTools);
    }
    void waves(std::initializer_list<const char*> names)
    {
        for (const char* n : names) write_file(dir.file(n), small_wave());
    }
};

}  // namespace

TEST(AppSounds, SoundOffReadsNothingAndTheSwitchLoadsOnce)
{
    SoundProgram p(false);
    p.waves({"toolchg.wav", "workset.wav"});
    RecordingPlayer rec;
    p.app->sound = &rec;
    bool loaded_at_start = true, loaded_on = false, reread = true;
    std::vector<std::string> calls_off;
    p.core.after_steps = [&](App& a) {
        loaded_at_start = a.sound_bank.loaded;
        EXPECT_TRUE(rec.calls.empty()) << "no first-paint sound with SOUND OFF";
        a.platform.send_command(kCmdSound);
        loaded_on = a.sound_bank.loaded && !a.sound_bank.slots[kSndToolchg].empty();
        EXPECT_EQ(a.settings.define.sound_on, 1);
        write_file(p.dir.file("pi.wav"), small_wave());
        a.platform.send_command(kCmdSound);  // off: the voice stops
        calls_off = rec.calls;
        a.platform.send_command(kCmdSound);  // on again: not read again
        reread = !a.sound_bank.slots[kSndPi].empty();
        app_request_exit(a);
    };
    EXPECT_EQ(p.run(), 0);
    EXPECT_FALSE(loaded_at_start);
    EXPECT_TRUE(loaded_on);
    EXPECT_FALSE(reread);
    EXPECT_EQ(calls_off, std::vector<std::string>{"stop"});
    EXPECT_EQ(rec.calls.back(), "close") << "the program's end closes the player";
}

TEST(AppSounds, ARunPlaysItsSoundsInOrder)
{
    SoundProgram p(true);
    p.waves({"toolchg.wav", "aircut1.wav", "cutting1.wav"});  // pokin.wav is missing: it plays nothing
    RecordingPlayer rec;
    p.app->sound = &rec;
    std::vector<std::string> before_run;
    p.core.after_steps = [&](App& a) {
        before_run = rec.calls;
        rec.calls.clear();
        a.platform.send_command(kCmdRealCut);
        app_request_exit(a);
    };
    EXPECT_EQ(p.run(), 0);
    EXPECT_EQ(before_run, std::vector<std::string>{"toolchg.wav waiting"}) << "the first paint";
    // The calls of the run, with repeats of one loop folded.
    std::vector<std::string> run;
    for (const std::string& c : rec.calls)
        if (run.empty() || run.back() != c) run.push_back(c);
    const std::vector<std::string> want = {
        // The set-up starts in the cutting state, so the first cut starts no loop of its own.
        "aircut1.wav looped",                                                 // the first cut, up
        "purge",               "toolchg.wav waiting", "aircut1.wav looped",   // the tool change
        "cutting1.wav looped", "aircut1.wav looped",                          // the second cut, up
        "stop",                "toolchg.wav waiting",                         // the end
        "close"};
    EXPECT_EQ(run, want);
}

TEST(AppSounds, AnAudioDriverThatCannotOpenLogsOnceAndChangesNoResult)
{
    struct Result {
        std::vector<float> heights;
        int32_t stop = -1;
        std::string log;
    };
    auto run = [](bool sound) {
        SoundProgram p(sound);
        p.waves({"toolchg.wav", "aircut1.wav", "cutting1.wav", "pokin.wav"});
        Result r;
        p.core.after_steps = [&](App& a) {
            a.platform.send_command(kCmdRealCut);
            r.heights.assign(a.work.heights, a.work.heights + a.work.cellCount);
            r.stop = a.run.last_stop_code;
            app_request_exit(a);
        };
        EXPECT_EQ(p.run(), 0);
        r.log = p.exists("velmor.log") ? p.log() : "";
        return r;
    };
    const char* before = std::getenv("SDL_AUDIODRIVER");
    const std::string saved = before ? before : "";
    setenv("SDL_AUDIODRIVER", "no-such-driver", 1);
    const Result on = run(true);
    const Result off = run(false);
    if (before) setenv("SDL_AUDIODRIVER", saved.c_str(), 1);
    else unsetenv("SDL_AUDIODRIVER");
    EXPECT_EQ(on.heights, off.heights);
    EXPECT_EQ(on.stop, off.stop);
    size_t lines = 0;
    for (size_t at = on.log.find("オーディオデバイスがありません"); at != std::string::npos; at = on.log.find("オーディオデバイスがありません", at + 1))
        ++lines;
    EXPECT_EQ(lines, 1u) << on.log;
    EXPECT_EQ(off.log.find("オーディオデバイスがありません"), std::string::npos);
}

// The turned loads of the menu: a turn-over plays "press.wav" to its end and no "workset.wav";
// a swing plays "workset.wav" as a plain load does; a cancelled dialog plays nothing.
TEST(AppSounds, TurnedLoadsOfTheMenu)
{
    SoundProgram p(true);
    p.waves({"toolchg.wav", "press.wav", "workset.wav"});
    RecordingPlayer rec;
    p.app->sound = &rec;
    std::vector<std::vector<std::string>> heard;
    p.core.after_steps = [&](App& a) {
        const std::string file = p.dir.file("held.dmf");
        ASSERT_EQ(work_save_file(a.work, a.dmf_state, a.settings.dmf, kSaveDmf, file, 0), kWorkFileOk);
        struct Load {
            uint32_t command;
            int32_t dialog;
            bool ok;
        };
        for (const Load& l : {Load{32785, 159, true}, Load{32850, 235, true}, Load{32785, 159, false}}) {
            rec.calls.clear();
            p.platform.file_answers.push_back({false, file, 1});
            p.platform.dialog_scripts.push_back({l.dialog, {}, l.ok});
            a.platform.send_command(l.command);
            heard.push_back(rec.calls);
        }
        app_request_exit(a);
    };
    EXPECT_EQ(p.run(), 0);
    using V = std::vector<std::string>;
    EXPECT_EQ(heard, (std::vector<V>{V{"press.wav waiting"}, V{"workset.wav once"}, V{}}));
}
