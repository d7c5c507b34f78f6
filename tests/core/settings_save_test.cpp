// The settings written back into velmor.ini: what is written, that every other byte stays, that
// it reads back, and that a failed write keeps the old file.
#include <cmath>
#include <csignal>
#include <filesystem>
#include <functional>
#include <gtest/gtest.h>
#include <limits>
#include <sys/resource.h>

#include "core/settings.h"
#include "platform/profile.h"
#include "tests/test_util.h"

namespace {

using Array3 = std::array<double, 3>;

// Settings as read from a velmor.ini written into a private folder.
struct SaveRun {
    // The folder is declared first because the constructor body builds every path of the run from
    // it; dir.dir() ends in a slash, so names are appended directly.
    TempDir dir;
    Settings s;
    CommandLine cl;
    SettingsEnvironment env;
    std::string path;
    // No settings name is set, so the read has to find velmor.ini by its default name in the
    // current folder. After it, s holds the file's values plus the settings path that
    // cfg_save_settings writes to.
    explicit SaveRun(const std::string& ini)
    {
        env.currentDir = dir.dir();
        env.programPath = dir.dir() + "prog/velmor";
        path = dir.file("velmor.ini");
        write_file(path, ini);
        cfg_read_settings(s, cl, env);
    }
    // The default box 0,0,0 to 100,100,30 serves the tests that don't look at INITIAL SIZE. The
    // result is 1 for a written file and 0 for a failure.
    int save(const ExitPlacement& placement = {}, Array3 min = {0, 0, 0}, Array3 max = {100, 100, 30})
    {
        return cfg_save_settings(s, placement, min, max);
    }
    // Parses the file again from disk, so the checks see what was really written and not what the
    // settings hold in memory. A failed load marks the test as failed but still returns p.
    ProfileFile written() const
    {
        ProfileFile p;
        EXPECT_TRUE(profile_load(p, path));
        return p;
    }
};

ExitPlacement normal_window()
{
    ExitPlacement w;
    // The four numbers are left, top, right and bottom, not a size: the saved width is 810 - 10 =
    // 800 and the height 620 - 20 = 600.
    w.normal = {10, 20, 810, 620};
    w.show_command = 3;
    return w;
}

} // namespace

TEST(SettingsSave, NumbersAndInitialSizes)
{
    struct NumberCase { double value; const char* text; };
    // Whole numbers that fit 32 bits are written without a point; 2147483648 is one too large and
    // takes the fractional form. That form rounds to six decimals and drops trailing zeros but
    // keeps the point, so 1.2345678 gives 1.234568 and 0.0000001 gives a bare "0.". NaN and
    // infinity are written as 0, which keeps the file readable as numbers.
    const NumberCase numbers[] = {
        {0, "0"},           {100, "100"},        {-3, "-3"},
        {12.5, "12.5"},     {0.1, "0.1"},        {-0.5, "-0.5"},
        {0.0000001, "0."},  {1.2345678, "1.234568"},
        {2147483647.0, "2147483647"},  {2147483648.0, "2147483648."},
        {-2147483648.0, "-2147483648"}, {1e10, "10000000000."},
        {std::numeric_limits<double>::quiet_NaN(), "0"}, {std::numeric_limits<double>::infinity(), "0"},
    };
    for (const NumberCase& c : numbers) EXPECT_EQ(txt_format_number(c.value), c.text) << c.value;

    EXPECT_EQ(cfg_format_initial_size({0, 0, 0}, {100, 100, 30}), "(0,0,0,100,100,30)");
    EXPECT_EQ(cfg_format_initial_size({-12.5, 0.1, 0}, {1, 2, 3.25}), "(-12.5,0.1,0,1,2,3.25)");

    struct SideCase { std::array<int32_t, 3> side; const char* text; };
    // The three entries stand for x, y and z: -1 gives LEFT, FRONT or BOTTOM, 1 gives RIGHT, BACK
    // or TOP, and 0 gives CENTER. The 7 shows that a value outside these three is written as
    // CENTER too.
    const SideCase sides[] = {
        {{-1, 0, 1}, "(LEFT,100,0,0,CENTER,200,0,0,TOP,50,0,0)"},
        {{1, -1, -1}, "(RIGHT,100,0,0,FRONT,200,0,0,BOTTOM,50,0,0)"},
        {{0, 1, 7}, "(CENTER,100,0,0,BACK,200,0,0,CENTER,50,0,0)"},
    };
    for (const SideCase& c : sides) {
        InitialSize2 size2;
        size2.side = c.side;
        EXPECT_EQ(cfg_format_initial_size2(size2), c.text);
    }
    // The sides stay at their defaults here, which the expected text shows to be LEFT, FRONT and
    // BOTTOM, so only the number triples differ from a new InitialSize2.
    InitialSize2 odd;
    odd.values = {{{1.5, -2, 0.25}, {3, 4, 5}, {6, 7, 0.125}}};
    EXPECT_EQ(cfg_format_initial_size2(odd), "(LEFT,1.5,-2,0.25,FRONT,3,4,5,BOTTOM,6,7,0.125)");

    // Starting from an empty profile shows that a missing section is created along with its key.
    ProfileFile p;
    cfg_write_colour_key(p, "PLUS COLOR", colour_rgb(153, 102, 51));
    EXPECT_EQ(profile_text(p), "[Define]\nPLUS COLOR=(153,102,51)\n");
}

TEST(SettingsSave, WhatIsWrittenFollowsTheSaveFlags)
{
    struct Case {
        const char* save;  // the [Save] section as the file has it
        bool minimised;
        std::function<void(const ProfileFile&, const Settings&)> check;
    };
    // This text continues the [Save] section that the case has opened, so it must follow directly
    // after the case's lines. The odd values 1 to 5 and the grey-like colours serve as markers:
    // one that survives was not rewritten.
    const std::string rest = "X=1\nY=2\nHEIGHT=3\nWIDE=4\nSHOW=5\n"
                               "[Define]\nWORK COLOR=(1,1,1)\nTOP-PATH COLOR=(2,2,2)\nTOOL-TOP COLOR=(3,3,3)\n"
                               "BACKGROUND=(4,4,4)\n";
    const Case cases[] = {
        // DISPLAY 0: the placement keys keep their earlier values.
        {"DISPLAY=0\n", false, [](const ProfileFile& p, const Settings& s) {
             EXPECT_EQ(profile_get_string(p, "Save", "DISPLAY", ""), "0");
             EXPECT_EQ(profile_get_string(p, "Save", "X", ""), "1");
             EXPECT_EQ(profile_get_string(p, "Save", "WIDE", ""), "4");
             EXPECT_EQ(profile_get_string(p, "Save", "SHOW", ""), "5");
             EXPECT_EQ(s.save.window_rect.x, 1);
         }},
        {"DISPLAY=1\n", true, [](const ProfileFile& p, const Settings&) {
             // A minimised window has no placement worth keeping, so the old X and SHOW stay
             // although DISPLAY is 1.
             EXPECT_EQ(profile_get_string(p, "Save", "X", ""), "1");
             EXPECT_EQ(profile_get_string(p, "Save", "SHOW", ""), "5");
         }},
        {"DISPLAY=1\n", false, [](const ProfileFile& p, const Settings& s) {
             EXPECT_EQ(profile_get_string(p, "Save", "SHOW", ""), "3");
             EXPECT_EQ(profile_get_string(p, "Save", "X", ""), "10");
             EXPECT_EQ(profile_get_string(p, "Save", "Y", ""), "20");
             EXPECT_EQ(profile_get_string(p, "Save", "HEIGHT", ""), "600");
             EXPECT_EQ(profile_get_string(p, "Save", "WIDE", ""), "800");
             // The new placement also goes into the settings in memory, so they agree with the
             // file after the save.
             EXPECT_EQ(s.save.window_rect.width, 800);
             EXPECT_EQ(s.save.window_rect.height, 600);
         }},
        // LINE COLOR 2 writes the path colours; WORK COLOR 2 does not write the work colours.
        {"LINE COLOR=2\nWORK COLOR=2\nVIEW_P=1\n", false, [](const ProfileFile& p, const Settings&) {
             EXPECT_EQ(profile_get_string(p, "Define", "TOP-PATH COLOR", ""), "(255,0,0)");
             EXPECT_EQ(profile_get_string(p, "Define", "MINUS COLOR", ""), "(255,0,0)");
             EXPECT_EQ(profile_get_string(p, "Define", "WORK COLOR", ""), "(1,1,1)");
             // The fallback "none" comes back because the key is absent: path colours are written
             // without adding the pen colours, which belong to WORK COLOR.
             EXPECT_EQ(profile_get_string(p, "Define", "PEN1 COLOR", "none"), "none");
             // The flags themselves go back with the value they had, so a 2 is not reduced to 1.
             EXPECT_EQ(profile_get_string(p, "Save", "LINE COLOR", ""), "2");
             EXPECT_EQ(profile_get_string(p, "Save", "WORK COLOR", ""), "2");
             EXPECT_EQ(profile_get_string(p, "Save", "VIEW_P", ""), "1");
         }},
        {"WORK COLOR=1\n", false, [](const ProfileFile& p, const Settings&) {
             // The pens and the second work colour were not in the file, so WORK COLOR=1 adds keys
             // as well as replacing them, while path and tool colours keep their markers.
             EXPECT_EQ(profile_get_string(p, "Define", "PEN7 COLOR", ""), "(255,0,127)");
             EXPECT_EQ(profile_get_string(p, "Define", "WORK COLOR2", ""), "(255,128,255)");
             EXPECT_EQ(profile_get_string(p, "Define", "TOP-PATH COLOR", ""), "(2,2,2)");
             EXPECT_EQ(profile_get_string(p, "Define", "TOOL-TOP COLOR", ""), "(3,3,3)");
         }},
        {"TOOL COLOR=1\nBACKGROUND=1\n", false, [](const ProfileFile& p, const Settings&) {
             // The mode reads PEN COLOR because tool_top_specified is 0, yet the tool colour
             // itself is written beside it.
             EXPECT_EQ(profile_get_string(p, "Define", "TOOL-TOP COLOR MODE", ""), "PEN COLOR");
             EXPECT_EQ(profile_get_string(p, "Define", "TOOL-TOP COLOR", ""), "(255,0,128)");
             EXPECT_EQ(profile_get_string(p, "Define", "ATTACHMENT COLOR", ""), "(0,128,128)");
             EXPECT_EQ(profile_get_string(p, "Define", "BACKGROUND", ""), "(255,255,255)");
             EXPECT_EQ(profile_get_string(p, "Define", "WORK COLOR", ""), "(1,1,1)");
         }},
        {"TOOL COLOR=2\nBACKGROUND=2\n", false, [](const ProfileFile& p, const Settings&) {
             // For these two flags 2 does not write, unlike LINE COLOR, where 2 does.
             EXPECT_EQ(profile_get_string(p, "Define", "TOOL-TOP COLOR", ""), "(3,3,3)");
             EXPECT_EQ(profile_get_string(p, "Define", "BACKGROUND", ""), "(4,4,4)");
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.save);
        SaveRun r("[Save]\n" + std::string(c.save) + rest);
        // The colours as the user changed them while the program ran.
        for (const ColourKey& key : kColourKeys) r.s.colours.colours[size_t(key.slot)] = colour_rgb(key.r, key.g, key.b);
        // Set after the read, since the file holds a TOOL-TOP COLOR of its own and the tool colour
        // case expects the mode for an unspecified tool top.
        r.s.define.tool_top_specified = 0;
        ExitPlacement placement = normal_window();
        placement.minimised = c.minimised;
        // Stops the test at a failed save, because the checks would then look at the old file.
        ASSERT_EQ(r.save(placement), 1);
        c.check(r.written(), r.s);
    }
}

TEST(SettingsSave, EveryOtherByteOfTheFileStays)
{
    // The input mixes what a rewrite could easily normalise: CRLF ends, blanks after a value, a
    // lower-case section name, blanks around "=", quotes, an unknown section and a last line
    // without a line end.
    const std::string before =
        "; velmor settings\r\n"
        "[Table]\r\n"
        "TOOL_TABLE = atc.ttl   \r\n"
        "\r\n"
        "[Unknown Section]\r\n"
        "anything=goes here\r\n"
        "  ; indented comment\r\n"
        "[save]\r\n"
        "display = 0\r\n"
        "X=5\r\n"
        "\r\n"
        "[DMFdata]\r\n"
        "INITIAL SIZE = \"(1,2,3,4,5,6)\"\r\n"
        "Target_DMFdir=C:\\work\r\n"
        "; trailing comment";
    // Missing keys go behind the last key of their section, before the blank line or comment that
    // follows, and take over the CRLF ends. "[save]" and "display" are matched without regard to
    // case, so no second section appears. A replaced value keeps its "INITIAL SIZE = " but loses
    // its quotes. With all colour flags 0, no [Define] section is added.
    const std::string after =
        "; velmor settings\r\n"
        "[Table]\r\n"
        "TOOL_TABLE = atc.ttl   \r\n"
        "\r\n"
        "[Unknown Section]\r\n"
        "anything=goes here\r\n"
        "  ; indented comment\r\n"
        "[save]\r\n"
        "display = 0\r\n"
        "X=5\r\n"
        "VIEW_P=0\r\n"
        "VIEW_T=0\r\n"
        "WORK COLOR=0\r\n"
        "TOOL COLOR=0\r\n"
        "LINE COLOR=0\r\n"
        "BACKGROUND=0\r\n"
        "\r\n"
        "[DMFdata]\r\n"
        "INITIAL SIZE = (0,0,-5,200,150,40.5)\r\n"
        "Target_DMFdir=C:\\work\r\n"
        "INITIAL SIZE2=(LEFT,100,0,0,FRONT,200,0,0,BOTTOM,50,0,0)\r\n"
        "; trailing comment";
    SaveRun r(before);
    ASSERT_EQ(r.save(normal_window(), {0, 0, -5}, {200, 150, 40.5}), 1);
    EXPECT_EQ(read_file(r.path), after);
}

TEST(SettingsSave, WrittenValuesReadBack)
{
    SaveRun r("[Save]\nDISPLAY=1\nWORK COLOR=1\nTOOL COLOR=1\nLINE COLOR=1\nBACKGROUND=1\n");
    Settings& s = r.s;
    // Green falls by one per key, so two keys that swapped their colours would be noticed; k = 2
    // gives (20,253,6).
    for (size_t k = 0; k < kColourKeys.size(); ++k)
        s.colours.colours[size_t(kColourKeys[k].slot)] = colour_rgb(int(k * 10), 255 - int(k), int(k * 3));
    s.define.tool_top_specified = 0;
    s.save.view_panel = 1;
    s.save.view_tool_window = 1;
    s.dmf.initial_size2.side = {1, 0, -1};
    // Each number needs at most six decimals, so its text reads back to the same double and the
    // exact comparison below is valid.
    s.dmf.initial_size2.values = {{{12.5, 0.1, 3}, {40, -2, 0}, {7, 0, 0.25}}};
    ExitPlacement placement = normal_window();
    ASSERT_EQ(cfg_save_settings(s, placement, {-1.5, 2, 0}, {98.25, 60, 30}), 1);

    // Starts from new settings, so a value that matches can't be left over from the ones that were
    // saved.
    Settings back;
    CommandLine cl;
    cfg_read_settings(back, cl, r.env);
    for (const ColourKey& key : kColourKeys)
        EXPECT_EQ(back.colours.colours[size_t(key.slot)], s.colours.colours[size_t(key.slot)]) << key.key;
    EXPECT_EQ(back.define.tool_top_specified, 0);
    EXPECT_EQ(back.save.save_display, 1);
    EXPECT_EQ(back.save.save_colour_flags, (std::array<int32_t, 4>{1, 1, 1, 1}));
    EXPECT_EQ(back.save.window_rect.x, 10);
    EXPECT_EQ(back.save.window_rect.y, 20);
    EXPECT_EQ(back.save.window_rect.width, 800);
    EXPECT_EQ(back.save.window_rect.height, 600);
    EXPECT_EQ(back.save.window_show, 3);
    EXPECT_EQ(back.save.view_panel, 1);
    EXPECT_EQ(back.save.view_tool_window, 1);
    EXPECT_EQ(back.dmf.block_min, (Array3{-1.5, 2, 0}));
    EXPECT_EQ(back.dmf.block_max, (Array3{98.25, 60, 30}));
    EXPECT_EQ(back.dmf.initial_size2.side, (std::array<int32_t, 3>{1, 0, -1}));
    EXPECT_EQ(back.dmf.initial_size2.values, s.dmf.initial_size2.values);

    // Saves the other value over the same file, so an existing mode entry has to be changed and
    // not just added.
    s.define.tool_top_specified = 1;
    ASSERT_EQ(cfg_save_settings(s, placement, {0, 0, 0}, {1, 1, 1}), 1);
    Settings again;
    cfg_read_settings(again, cl, r.env);
    EXPECT_EQ(again.define.tool_top_specified, 1);
}

TEST(SettingsSave, FailedWriteLeavesTheOldFile)
{
    std::string ini = "[Save]\r\nDISPLAY=1\r\nWORK COLOR=1\r\n; the user's notes\r\n";
    SaveRun r(ini);
    struct rlimit saved;
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &saved), 0);
    // Exceeding the file size limit raises SIGXFSZ, which ends the process by default. Ignoring it
    // before the limit is lowered turns the event into a failed write that the code can report.
    void (*handler)(int) = std::signal(SIGXFSZ, SIG_IGN);
    struct rlimit small = saved;
    // Only the soft limit is lowered, since an unprivileged process could not raise the hard one
    // again. The old file has 53 bytes; the colours that WORK COLOR=1 adds push the new one past
    // 100.
    small.rlim_cur = 100;  // the new file is longer: its write fails
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
    // The result is kept and checked later, so that the limit, which holds for the whole process,
    // is restored before anything else writes a file.
    int result = r.save(normal_window());
    ::setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, handler);
    EXPECT_EQ(result, 0);
    EXPECT_EQ(read_file(r.path), ini);
    size_t files = 0;
    // Counts the files in the folder to show that the failed save left no partial file beside
    // velmor.ini.
    for (const auto& entry : std::filesystem::directory_iterator(r.dir.path)) files += entry.is_regular_file();
    EXPECT_EQ(files, 1u);

    // Without a settings path there is nothing to write to.
    r.s.paths.settingsPath.clear();
    EXPECT_EQ(r.save(), 0);
}
