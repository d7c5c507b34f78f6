// The settings read from velmor.ini: keyword values, checks, pitches, clamped values, sizes,
// view values, the search order of files and the batch mode.
#include <cmath>
#include <functional>
#include <gtest/gtest.h>

#include "core/settings.h"
#include "tests/test_util.h"

namespace {

// Holds all inputs and outputs of one read, so a test can preset settings, command line or
// environment before calling read().
struct SettingsRun {
    TempDir dir;
    Settings s;
    CommandLine cl;
    SettingsEnvironment env;
    SettingsRun()
    {
        env.currentDir = dir.dir();
        env.programPath = dir.dir() + "prog/velmor";
        // A fixed processor count keeps the expected thread numbers the same on every machine.
        env.processorCount = 4;
    }
    // The returned reference points into this object, so the run must outlive it. Values already
    // in s and cl are not reset, which the command line test relies on.
    Settings& read(const std::string& ini)
    {
        write_file(dir.file("velmor.ini"), ini);
        // A bare name leaves the folder to the search, which finds the file just written in the
        // current folder.
        s.paths.settingsName = "velmor.ini";
        cfg_read_settings(s, cl, env);
        return s;
    }
};

struct KeyCase {
    const char* ini;  // one or more lines, with their sections
    std::function<void(const Settings&)> check;
};

// Each case gets its own folder and new settings, so fields the ini text doesn't mention hold
// their defaults and no case can affect the next.
void run_cases(const std::vector<KeyCase>& cases)
{
    for (const KeyCase& c : cases) {
        SCOPED_TRACE(c.ini);
        SettingsRun r;
        c.check(r.read(c.ini));
    }
}

} // namespace

TEST(Settings, KeywordValuesMatchByLeadingLetters)
{
    // A value is compared by its beginning and without regard to case: 25 counts as level 2, and
    // "yes please" as yes. An unknown word gives the key's default, as MAYBE gives 2 for CUT-DATA.
    // BINARY-OPEN and BINARYX share their first letters, so the longer keyword has to be told
    // apart before plain BINARY is accepted.
    run_cases({
        {"[DMFdata]\nSAVE_LEVEL=25\n", [](const Settings& s) { EXPECT_EQ(s.dmf.dmf_save_level, 2); }},
        {"[DMFdata]\nSAVE_LEVEL=9\n", [](const Settings& s) { EXPECT_EQ(s.dmf.dmf_save_level, 1); }},
        {"[DMFdata]\nDATA_LEVEL=4\n", [](const Settings& s) {
             // Level 4 drops both layers; level 3, in the next case, drops just the undo layer.
             EXPECT_EQ(s.dmf.keep_line_layer, 0);
             EXPECT_EQ(s.dmf.keep_undo_layer, 0);
         }},
        {"[DMFdata]\nDATA_LEVEL=3\n", [](const Settings& s) {
             EXPECT_EQ(s.dmf.keep_line_layer, 1);
             EXPECT_EQ(s.dmf.keep_undo_layer, 0);
         }},
        {"[DMFdata]\nBOTTOM FILTER=yes please\n", [](const Settings& s) { EXPECT_EQ(s.dmf.bottom_filter, 2); }},
        {"[OUTPUTdata]\nCREATE MODE(LENGTH)=APPENX\n", [](const Settings& s) { EXPECT_EQ(s.output.length_append, 1); }},
        {"[OUTPUTdata]\nCREATE MODE(VERIFY)=APPLE\n", [](const Settings& s) { EXPECT_EQ(s.output.verify_append, 0); }},
        {"[Optimize]\nCUT-DATA=BINARY-OPEN\n", [](const Settings& s) { EXPECT_EQ(s.optimize.cut_data_mode, 4); }},
        {"[Optimize]\nCUT-DATA=BINARYX\n", [](const Settings& s) { EXPECT_EQ(s.optimize.cut_data_mode, 3); }},
        {"[Optimize]\nCUT-DATA=MAYBE\n", [](const Settings& s) { EXPECT_EQ(s.optimize.cut_data_mode, 2); }},
        {"[Optimize]\nCUT-DATA=none\n", [](const Settings& s) { EXPECT_EQ(s.optimize.cut_data_mode, 0); }},  // "NO" matches NONE
        {"[Optimize]\nOPT-AIRCUT=maxoptf\n", [](const Settings& s) { EXPECT_EQ(s.optimize.opt_aircut, 2); }},
        {"[Optimize]\nV-APPROACH=5\n", [](const Settings& s) { EXPECT_EQ(s.optimize.opt_approach, 0.0f); }},
        {"[Optimize]\nESCAPE-HEIGHT=h 2.5\n", [](const Settings& s) { EXPECT_FLOAT_EQ(s.optimize.opt_escape_height, 2.5f); }},
        {"[Optimize]\nOPT-NC SUFFIX=ABCDEFGHIJKLMNOPQRST\n", [](const Settings& s) {
             // A longer suffix is cut to its first 15 characters and not rejected.
             EXPECT_EQ(s.optimize.opt_nc_suffix, "ABCDEFGHIJKLMNO");  // 15 characters
         }},
        {"[DMFdata]\nSHARE MODE=NO\nSYNC DISPLAY=10\n", [](const Settings& s) { EXPECT_EQ(s.dmf.sync_display, 0); }},
        {"[DMFdata]\nSHARE MODE=YES\nSYNC DISPLAY=10\n", [](const Settings& s) { EXPECT_EQ(s.dmf.sync_display, 10); }},
        {"[Define]\nSTOP KEY=space\nESCAPE KEY=BREAK\n", [](const Settings& s) {
             // Key names are stored as codes: space as 0x20 and BREAK as 0x03.
             EXPECT_EQ(s.define.stop_key, 0x20);
             EXPECT_EQ(s.define.escape_key, 0x03);
         }},
        {"[Define]\nTOOL BASE POINT=LENGTH-TOP\n", [](const Settings& s) { EXPECT_EQ(s.define.tool_base_point, 4); }},
        {"[Define]\nBASIC AXIS=maybe\nPROGRESS BAR=OFF\n", [](const Settings& s) {
             // An unknown axis word falls back to 1, while OFF is a real value that switches the
             // bar to 0.
             EXPECT_EQ(s.define.basic_axis, 1);
             EXPECT_EQ(s.define.progress_bar, 0);
         }},
        {"[Define]\nSOUND=ON\n", [](const Settings& s) { EXPECT_EQ(s.define.sound_on, 1); }},
        {"[Define]\nVOLUME UNIT=M3\n", [](const Settings& s) { EXPECT_EQ(s.define.volume_in_m3, 1); }},
        {"[Define]\nPERSPECTIVE=OFF\n", [](const Settings& s) { EXPECT_EQ(s.define.perspective, 0); }},
    });
}

TEST(Settings, Checks)
{
    // The numbers stored for the same word differ from check to check, so they can't be compared
    // across fields. RAPID FEEDRATE=NO has no flag either: it is stored as the threshold
    // 999999999.
    run_cases({
        {"[Define]\nINTERFERENCE=NO\n", [](const Settings& s) {
             EXPECT_EQ(s.checks.interference, 0);
             // The holder check keeps its default of 1; switching off INTERFERENCE does not touch
             // it.
             EXPECT_EQ(s.checks.holder, 1);
             EXPECT_EQ(s.define.pause_check_configured, 0);
         }},
        {"[Define]\nINTERFERENCE=STOP\nARBOR CHECK=CUT\n", [](const Settings& s) {
             EXPECT_EQ(s.checks.interference, 2);
             // For the holder 2 means CUT and STOP is 4, while for interference 2 means STOP.
             EXPECT_EQ(s.checks.holder, 2);
             EXPECT_EQ(s.define.pause_check_configured, 1);
         }},
        {"[Define]\nARBOR CHECK=STOP\n", [](const Settings& s) {
             EXPECT_EQ(s.checks.holder, 4);
             // One STOP is enough to mark a pause as configured, even with the other checks left
             // at their defaults.
             EXPECT_EQ(s.define.pause_check_configured, 1);
         }},
        {"[Define]\nHEIGHT CHECK=MAYBE\nCHIP-W CHECK=OUTPUT\n", [](const Settings& s) {
             // The unknown word MAYBE gives 2 here and does not switch the check off.
             EXPECT_EQ(s.checks.fluteLength, 2);
             EXPECT_EQ(s.checks.chipWidth, 1);
         }},
        {"[Define]\nSPINDLE CHECK=YES,500,8000\n", [](const Settings& s) {
             EXPECT_EQ(s.checks.spindle, 1);
             // The limits count as given because commas introduce them: 500 becomes the low and
             // 8000 the high speed.
             EXPECT_EQ(s.define.spindle_range_given, 1);
             EXPECT_DOUBLE_EQ(s.define.spindle_low, 500);
             EXPECT_DOUBLE_EQ(s.define.spindle_high, 8000);
         }},
        {"[Define]\nSPINDLE CHECK=YES 500\n", [](const Settings& s) {
             EXPECT_EQ(s.checks.spindle, 1);
             // Without a comma the 500 is not taken as a limit. The check itself is still on, and
             // both limits stay 0.
             EXPECT_EQ(s.define.spindle_range_given, 0);
             EXPECT_DOUBLE_EQ(s.define.spindle_low, 0);
             EXPECT_DOUBLE_EQ(s.define.spindle_high, 0);
         }},
        {"[Define]\nSPINDLE CHECK=STOP 100, 200\n", [](const Settings& s) {
             EXPECT_EQ(s.checks.spindle, 2);
             // The number behind the comma is the upper limit, also when a blank and not a comma
             // follows the keyword.
             EXPECT_DOUBLE_EQ(s.define.spindle_high, 200);
         }},
        {"[Define]\nRAPID FEEDRATE=NO\n", [](const Settings& s) { EXPECT_DOUBLE_EQ(s.checks.rapidFeedThreshold, 999999999.0); }},
        {"[Define]\nRAPID FEEDRATE=8000\n", [](const Settings& s) { EXPECT_DOUBLE_EQ(s.checks.rapidFeedThreshold, 8000); }},
        {"[Define]\nTOOL CLEARANCE=0.5\nARBOR CLEARANCE=yes\n", [](const Settings& s) {
             // A number selects mode 2 and is kept as the clearance; a plain yes selects mode 1.
             EXPECT_EQ(s.define.tool_clearance_mode, 2);
             EXPECT_DOUBLE_EQ(s.define.tool_clearance, 0.5);
             EXPECT_EQ(s.define.arbor_clearance_mode, 1);
         }},
    });
}

TEST(Settings, PitchesAndThreads)
{
    run_cases({
        {"[Define]\nPITCH(WORK)=AUTO\n", [](const Settings& s) {
             EXPECT_EQ(s.define.work_pitch_auto, 1);
             // AUTO without a number uses 20000 cells, and the pitch itself stays at 1.0 until it
             // is worked out.
             EXPECT_EQ(s.define.auto_pitch_cells, 20000);
             EXPECT_DOUBLE_EQ(s.define.work_pitch, 1.0);
         }},
        {"[Define]\nPITCH(WORK)=AUTO50000\n", [](const Settings& s) { EXPECT_EQ(s.define.auto_pitch_cells, 50000); }},
        {"[Define]\nPITCH(WORK)=0.5\nPITCH(MOVE)=AUTO2\n", [](const Settings& s) {
             // The number behind AUTO is a factor on the work pitch: 2 * 0.5 = 1.0. PITCH(WORK)
             // must therefore be settled before PITCH(MOVE).
             EXPECT_DOUBLE_EQ(s.define.work_pitch, 0.5);
             EXPECT_EQ(s.define.move_pitch_auto, 1);
             EXPECT_DOUBLE_EQ(s.define.move_pitch, 1.0);
         }},
        {"[Define]\nPITCH(MOVE)=AUTO\n", [](const Settings& s) { EXPECT_DOUBLE_EQ(s.define.move_pitch_factor, 1.0); }},
        {"[Define]\nthreadnc=YES\nMULTI THREAD=NO\n", [](const Settings& s) {
             // YES takes the processor count, 4. The extra count is one less than the total, 3,
             // but stays 0 and does not become -1 when threads are off.
             EXPECT_EQ(s.define.cut_thread_count, 4);
             EXPECT_EQ(s.define.cut_thread_extra, 3);
             EXPECT_EQ(s.define.offset_thread_count, 0);
             EXPECT_EQ(s.define.offset_thread_extra, 0);
         }},
        {"[Define]\nthreadnc=3\n", [](const Settings& s) {
             EXPECT_EQ(s.define.cut_thread_count, 3);
             EXPECT_EQ(s.define.cut_thread_extra, 2);
         }},
    });

    SettingsRun zeroProcessors;
    // A count of 0 can mean that the platform couldn't tell. YES must still give one thread, with
    // no extra ones.
    zeroProcessors.env.processorCount = 0;
    Settings& s = zeroProcessors.read("[Define]\nthreadnc=YES\n");
    EXPECT_EQ(s.define.cut_thread_count, 1);
    EXPECT_EQ(s.define.cut_thread_extra, 0);
}

TEST(Settings, ValuesThatSizeOrDivideAreClamped)
{
    run_cases({
        {"[Define]\nPITCH(WORK)=0\nPITCH(MOVE)=-2\n", [](const Settings& s) {
             // Neither a zero nor a negative pitch is kept; both go back to 1.0 and not to the
             // nearest allowed value.
             EXPECT_DOUBLE_EQ(s.define.work_pitch, 1.0);
             EXPECT_DOUBLE_EQ(s.define.move_pitch, 1.0);
         }},
        // The run's step count divides by PITCH(MOVE): no reading leaves it at 0.
        {"[Define]\nPITCH(WORK)=0.5\nPITCH(MOVE)=0\n", [](const Settings& s) {
             EXPECT_DOUBLE_EQ(s.define.move_pitch, 1.0);
         }},
        {"[Define]\nPITCH(WORK)=0.5\nPITCH(MOVE)=AUTO0\n", [](const Settings& s) {
             // The factor 0 is replaced by 1, so the result is 1 * 0.5 and the pitch can't become
             // 0 through the AUTO form either.
             EXPECT_DOUBLE_EQ(s.define.move_pitch, 0.5);
         }},
        {"[Define]\nPITCH(WORK)=-inf\nPITCH(MOVE)=1e999\n", [](const Settings& s) {
             // 1e999 is too large for a double, so it is treated like the written infinity and the
             // default is used.
             EXPECT_DOUBLE_EQ(s.define.work_pitch, 1.0);
             EXPECT_DOUBLE_EQ(s.define.move_pitch, 1.0);
         }},
        {"[Define]\nPITCH(WORK)=abc\nMINIMUM PITCH(WORK)=-1\n", [](const Settings& s) {
             // A text without a number reads as 0 and then falls under the same rule as a written
             // 0. The minimum pitch has its own floor of 0.001.
             EXPECT_DOUBLE_EQ(s.define.work_pitch, 1.0);
             EXPECT_DOUBLE_EQ(s.define.min_work_pitch, 0.001);
         }},
        {"[Define]\nPITCH(WORK)=AUTO-5\nPITCH(MOVE)=AUTO-3\n", [](const Settings& s) {
             // A negative number behind AUTO is ignored, as if AUTO stood alone: 20000 cells and
             // factor 1.
             EXPECT_EQ(s.define.auto_pitch_cells, 20000);
             EXPECT_DOUBLE_EQ(s.define.move_pitch_factor, 1.0);
         }},
        {"[Define]\nthreadnc=-4\nMULTI THREAD=99999999\n", [](const Settings& s) {
             // A negative count means no threads. An oversized one is cut to kMaxThreads first,
             // and the extra count is then derived from the cut value.
             EXPECT_EQ(s.define.cut_thread_count, 0);
             EXPECT_EQ(s.define.cut_thread_extra, 0);
             EXPECT_EQ(s.define.offset_thread_count, kMaxThreads);
             EXPECT_EQ(s.define.offset_thread_extra, kMaxThreads - 1);
         }},
        {"[Define]\nMAX MAGAZINE=3\nTHIN COUNT=0\n", [](const Settings& s) {
             // The magazine size is raised to its lower bound since the tool arrays are allocated
             // with it; a thin count of 0 becomes 2.
             EXPECT_EQ(s.define.max_magazine, kMinMagazine);
             EXPECT_EQ(s.define.thin_count.count, 2);
         }},
        {"[Define]\nMAX MAGAZINE=2000000000\n", [](const Settings& s) { EXPECT_EQ(s.define.max_magazine, kMaxMagazine); }},
        {"[Define]\nOPTIMIZE DOTS=0.2\n", [](const Settings& s) { EXPECT_FLOAT_EQ(s.define.optimize_dots, 1.0f); }},
        // Kept as given: the start of the synchronisation refuses a number above the total.
        {"[Sync]\nSYNC TOTAL=2\nSYNC NO=5\n", [](const Settings& s) { EXPECT_EQ(s.sync.sync_index, 4); }},
        {"[Sync]\nSYNC TOTAL=4\nSYNC NO=3\n", [](const Settings& s) { EXPECT_EQ(s.sync.sync_index, 2); }},
        {"[Sync]\nSYNC TOTAL=300\nSYNC NO=0\n", [](const Settings& s) {
             // SYNC NO counts from 1 and the index from 0, so 3 gives 2. A 0 would give -1 and is
             // held at 0; the total is cut to 255.
             EXPECT_EQ(s.sync.sync_total, 255);
             EXPECT_EQ(s.sync.sync_index, 0);
         }},
        {"[DMFdata]\nSHARE MODE=YES\nSYNC DISPLAY=-3\n", [](const Settings& s) { EXPECT_EQ(s.dmf.sync_display, 0); }},
    });
}

TEST(Settings, InitialSizes)
{
    run_cases({
        {"[DMFdata]\nINITIAL SIZE=(1,2,3,4,5,6)\n", [](const Settings& s) {
             // The first three numbers are the low corner and the last three the high corner.
             EXPECT_EQ(s.dmf.block_min, (std::array<double, 3>{1, 2, 3}));
             EXPECT_EQ(s.dmf.block_max, (std::array<double, 3>{4, 5, 6}));
         }},
        {"[DMFdata]\nINITIAL SIZE2=(RIGHT,10,1,2,BACK,20,3,4,TOP,30,5,6)\n", [](const Settings& s) {
             const InitialSize2& i = s.dmf.initial_size2;
             // RIGHT, BACK and TOP all map to 1, the positive side of their axis. Each word is
             // followed by the three numbers of that axis.
             EXPECT_EQ(i.side, (std::array<int32_t, 3>{1, 1, 1}));
             EXPECT_EQ(i.values[0], (std::array<double, 3>{10, 1, 2}));
             EXPECT_EQ(i.values[1], (std::array<double, 3>{20, 3, 4}));
             EXPECT_EQ(i.values[2], (std::array<double, 3>{30, 5, 6}));
         }},
        {"[DMFdata]\nINITIAL SIZE2=(CENTER,10,1,2,CENTER,20,3,4,CENTER,30,5,6)\n", [](const Settings& s) {
             // CENTER is accepted on all three axes and gives 0, which differs from the default
             // side of -1, so the result can't be an untouched default.
             EXPECT_EQ(s.dmf.initial_size2.side, (std::array<int32_t, 3>{0, 0, 0}));
             EXPECT_EQ(s.dmf.initial_size2.values[2], (std::array<double, 3>{30, 5, 6}));
         }},
        // Broken values read what they can and nothing fails.
        {"[DMFdata]\nINITIAL SIZE=1,2,3\nINITIAL SIZE2=(LEFT,7\n", [](const Settings& s) {
             // Numbers without parentheses leave the default box in place, whereas the unfinished
             // INITIAL SIZE2 still delivers the 7 it contains.
             EXPECT_EQ(s.dmf.block_max, (std::array<double, 3>{100, 100, 30}));
             EXPECT_EQ(s.dmf.initial_size2.values[0][0], 7);
         }},
    });
}

TEST(Settings, ViewValuesAndColours)
{
    run_cases({
        {"[Define]\nLIGHT VECTOR=(0,0,5)\n", [](const Settings& s) {
             // The vector is scaled to length 1, so 5 becomes 1. The elevation is measured from
             // the z axis: straight up is 0.
             EXPECT_EQ(s.define.light_vector, (std::array<double, 3>{0, 0, 1}));
             EXPECT_DOUBLE_EQ(s.define.light_azimuth, 0);
             EXPECT_DOUBLE_EQ(s.define.light_elevation, 0);
         }},
        {"[Define]\nLIGHT VECTOR=(0,-1,0)\n", [](const Settings& s) {
             // A vector in the horizontal plane lies 90 degrees from the z axis. Its azimuth of
             // -90 is brought into one turn as 270.
             EXPECT_DOUBLE_EQ(s.define.light_azimuth, 270);
             EXPECT_DOUBLE_EQ(s.define.light_elevation, 90);
         }},
        {"[Define]\nLIGHT VECTOR=(0,0,0)\n", [](const Settings& s) {
             // A vector of length 0 can't be scaled without dividing by zero, so straight up is
             // used in its place.
             EXPECT_EQ(s.define.light_vector, (std::array<double, 3>{0, 0, 1}));
         }},
        {"[Define]\nPEN1 COLOR=(300,-5,12.9)\nBACKGROUND=white\nWORK COLOR=Black\n", [](const Settings& s) {
             // Each part is limited to 0..255 and loses its fraction: 300 gives 255, -5 gives 0
             // and 12.9 gives 12. The names white and Black are matched without regard to case.
             EXPECT_EQ(s.colours.colours[1], colour_rgb(255, 0, 12));
             EXPECT_EQ(s.colours.colours[24], colour_rgb(255, 255, 255));
             EXPECT_EQ(s.colours.colours[0], colour_rgb(0, 0, 0));
             EXPECT_EQ(s.colours.colours[8], colour_rgb(127, 0, 255));  // VERTICAL-CUT default
         }},
        {"[Define]\nDIFFERENCE COLOR=PEN9\n", [](const Settings& s) {
             EXPECT_EQ(s.define.difference_by_pen, 1);
             // 9 is not an accepted pen number and falls back to pen 1, but the pen mode stays on.
             // PENKI has no digit after PEN and leaves the mode off.
             EXPECT_EQ(s.define.difference_pen, 1);
         }},
        {"[Define]\nDIFFERENCE COLOR=PEN4\n", [](const Settings& s) { EXPECT_EQ(s.define.difference_pen, 4); }},
        {"[Define]\nDIFFERENCE COLOR=PENKI\n", [](const Settings& s) { EXPECT_EQ(s.define.difference_by_pen, 0); }},
        {"[Define]\nTARGET AREA=(1,2,3,4,5,6)\n", [](const Settings& s) {
             EXPECT_EQ(s.define.target_area_on, 1);
             EXPECT_EQ(s.define.target_area, (std::array<double, 6>{1, 2, 3, 4, 5, 6}));
         }},
        {"[Define]\nTARGET AREA=(1,2)\n", [](const Settings& s) {
             // Missing numbers become 0, as the comma reader does at the end of a list.
             EXPECT_EQ(s.define.target_area, (std::array<double, 6>{1, 2, 0, 0, 0, 0}));
         }},
        {"[Sync]\nSYNC NO=3\n", [](const Settings& s) { EXPECT_EQ(s.sync.sync_index, 2); }},  // refused at the start
    });
}

TEST(Settings, MoveSwitchDependsOnTheOldSystem)
{
    SettingsRun old;
    // With this system code even an unknown word selects the button-down switch; with the default
    // code, below, the keyword itself is needed.
    old.env.osVersionCode = 1;
    EXPECT_EQ(old.read("[Mouse]\nMOVE SWITCH=OTHER\n").mouse.move_on_rbutton_down, 1);
    SettingsRun current;
    EXPECT_EQ(current.read("[Mouse]\nMOVE SWITCH=OTHER\n").mouse.move_on_rbutton_down, 0);
    SettingsRun down;
    EXPECT_EQ(down.read("[Mouse]\nMOVE SWITCH=RBUTTONDOWN\n").mouse.move_on_rbutton_down, 1);
}

TEST(Settings, CommandLineValuesAreNotOverwritten)
{
    SettingsRun r;
    // The flags and the values they protect are set before the read, in the order the program
    // would meet them: command line first, file second.
    r.cl.cl_work_given = r.cl.cl_work_box_given = 1;
    r.s.dmf.block_max = {7, 8, 9};
    r.cl.cl_control_point_given = 1;
    r.s.define.control_point = {1, 2, 3};
    r.cl.cl_window_given = 1;
    // The order is x, y, height, width, as in the ini keys, so the width checked below is the last
    // number, 40.
    r.s.save.window_rect = {10, 20, 30, 40};
    // A step number other than 0 takes the part of a flag here: it keeps the offset value, and
    // step_difference keeps the margin.
    r.cl.step_offset = 11;
    r.s.define.offset_value = 0.25f;
    r.cl.step_difference = 1;
    r.s.define.difference_margin = 0.5;
    // No pitch flag is set in this test, yet both pitches have to survive the 2 and 3 in the file.
    r.s.define.work_pitch = 0.2;
    r.s.define.move_pitch = 0.1;
    r.cl.cl_tool_table_given = 1;
    r.s.table.tool_table_path = "given.ttl";
    Settings& s = r.read(
        "[DMFdata]\nINITIAL SIZE=(1,2,3,4,5,6)\n"
        "[Define]\nCONTROL POINT=(9,9,9)\nOFFSET VALUE=3\nDIFFERENCE MARGIN=0.9\nPITCH(WORK)=2\nPITCH(MOVE)=3\n"
        "[Table]\nTOOL_TABLE=file.ttl\n"
        "[Save]\nX=1\nY=2\nHEIGHT=3\nWIDE=4\n");
    EXPECT_EQ(s.dmf.block_max, (std::array<double, 3>{7, 8, 9}));
    EXPECT_EQ(s.define.control_point, (std::array<double, 3>{1, 2, 3}));
    EXPECT_EQ(s.save.window_rect.width, 40);
    EXPECT_FLOAT_EQ(s.define.offset_value, 0.25f);
    EXPECT_DOUBLE_EQ(s.define.difference_margin, 0.5);
    EXPECT_DOUBLE_EQ(s.define.work_pitch, 0.2);
    EXPECT_DOUBLE_EQ(s.define.move_pitch, 0.1);
    // The name from the command line wins over file.ttl but still goes through the file search. As
    // it is found nowhere, it ends up in the program folder.
    EXPECT_EQ(s.table.tool_table_path, r.dir.dir() + "prog/given.ttl");
}

TEST(Settings, FilesAreFoundBySearchOrder)
{
    SettingsRun r;
    // The file exists just in the program folder, so the search has to go past the current folder
    // to find it.
    write_file(r.dir.dir() + "prog/velmor.ini", "[Define]\nANGLE-A=10\n");
    r.s.paths.settingsName = "velmor.ini";
    cfg_read_settings(r.s, r.cl, r.env);  // not in the current folder: the program folder's
    EXPECT_EQ(r.s.paths.settingsPath, r.dir.dir() + "prog/velmor.ini");
    EXPECT_FLOAT_EQ(r.s.define.view_azimuth, 10);
    EXPECT_EQ(r.s.paths.programDir, r.dir.dir() + "prog/");
    // Without a settings file the tool table is atc.ttl, not found anywhere: the program folder's.
    EXPECT_EQ(r.s.table.tool_table_path, r.dir.dir() + "prog/atc.ttl");

    SettingsRun tables;
    // The name on disk is in capitals while the ini asks for my.ttl. The search ignores case and
    // returns the spelling found on disk.
    write_file(tables.dir.file("tables/MY.TTL"), "");
    write_file(tables.dir.file("models/base.dmf"), "");
    // One folder is given without a final slash and the other with one, and both must work. The
    // empty BASIC MODEL counts as not given, so BASIC DMF supplies the name.
    Settings& s = tables.read("[Table]\nTarget_TTLdir=" + tables.dir.dir() + "tables\nTOOL_TABLE=my.ttl\n"
                              "[DMFdata]\nTarget_DMFdir=" + tables.dir.dir() + "models/\nBASIC MODEL=\nBASIC DMF=base.dmf\n");
    EXPECT_EQ(s.table.tool_table_path, tables.dir.file("tables/MY.TTL"));
    EXPECT_EQ(s.dmf.basic_model_named, 1);
    EXPECT_EQ(s.dmf.basic_model_path, tables.dir.file("models/base.dmf"));
}

TEST(Settings, HooksAndBatchMode)
{
    SettingsRun r;
    int allocated = 0, restored = 0;
    std::string colourPath;
    SettingsHooks hooks;
    // The hooks capture locals by reference, so those must live until the read is over. This one
    // receives the magazine size from the file, 40.
    hooks.allocToolArrays = [&](int32_t n) { allocated = n; };
    // The hook gets the program name by reference and may replace it, so the vi from the file does
    // not survive.
    hooks.editorExecProgram = [](std::string& program) { program = "plugin-editor"; };
    // Returning true reports the colour file as loaded. The file doesn't exist on disk; the test
    // just records the path that was worked out.
    hooks.readColourFile = [&](const std::string& path) { colourPath = path; return true; };
    hooks.coloursRestoreCopy = [&] { ++restored; };
    r.cl.cl_colour_file_given = 1;
    r.cl.cl_colour_file = "mine.ctc";
    r.cl.batch_mode = 1;
    write_file(r.dir.file("velmor.ini"), "[Define]\nMAX MAGAZINE=40\nPATH(RESULT)=YES\n[ExecEditor]\nEXEC_PROGRAM=vi\n");
    r.s.paths.settingsName = "velmor.ini";
    cfg_read_settings(r.s, r.cl, r.env, hooks);
    EXPECT_EQ(allocated, 40);
    EXPECT_EQ(r.s.editor.exec_program, "plugin-editor");
    // The replaced program is stored with kind 99 and also reaches the per-file editor list, so
    // the hook must run before that list is filled.
    EXPECT_EQ(r.s.editor.editor_kind, 99);
    EXPECT_EQ(r.s.editor.exec_file_editors[3], "plugin-editor");
    EXPECT_EQ(colourPath, r.dir.file("mine.ctc"));
    EXPECT_EQ(restored, 1);
    // The request is cleared once it has been carried out, so a later read with the same command
    // line does not load the colours again.
    EXPECT_EQ(r.cl.cl_colour_file_given, 0);
    // Batch mode is applied after the file's values: it overrides PATH(RESULT)=YES, turns the tool
    // display off and leaves the progress bar on.
    EXPECT_EQ(r.s.define.path_result, 0);
    EXPECT_EQ(r.s.define.progress_bar, 1);
    EXPECT_EQ(r.s.define.tool_display, 0);
}

TEST(Settings, BadLinesDoNotPoisonLaterKeys)
{
    SettingsRun r;
    // The 5000 digits test that an overlong line is consumed whole and does not spill into the
    // lines after it. The last line has no line end and must still be read.
    std::string ini = "[Define]\r\nANGLE-A=" + std::string(5000, '9') + "\r\n[Unknown]\r\nX=1\r\n"
                      "[Define]\r\nANGLE-B=nonsense\r\n[Save]\r\nSHOW=3";  // no final newline
    Settings& s = r.read(ini);
    EXPECT_FLOAT_EQ(s.define.view_azimuth, 0);  // a number beyond float32 reads as 0
    // A value of "nonsense" would read as 0, so the 45 proves that the default was used and the
    // second section was not looked at.
    EXPECT_FLOAT_EQ(s.define.view_elevation, 45);  // second [Define] is not searched
    EXPECT_EQ(s.save.window_show, 3);
}

// The view angles as the view keeps them: the azimuth within one turn [0, 360), the tilt
// within 0..90; the start copies alike.
TEST(Settings, ViewAnglesAreBroughtIntoTheirRanges)
{
    struct Case {
        const char* a;
        const char* b;
        float azimuth, tilt;
    };
    // The azimuth wraps and the tilt is clamped: 675 - 360 = 315, while 135 becomes 90. The
    // delicate case is -0.000001: adding 360 rounds to exactly 360 in a 32-bit float, which lies
    // outside the half-open range and must become 0.
    const Case cases[] = {
        {"315", "45", 315, 45},       {"-45", "45", 315, 45},   {"675", "45", 315, 45},
        {"360", "45", 0, 45},         {"-720", "45", 0, 45},    {"-0.000001", "45", 0, 45},
        {"359.5", "45", 359.5f, 45},  {"12.5", "-30", 12.5f, 0}, {"12.5", "135", 12.5f, 90},
        {"12.5", "90", 12.5f, 90},    {"12.5", "0", 12.5f, 0},
    };
    for (const Case& c : cases) {
        SettingsRun r;
        const Settings& s = r.read(std::string("[Define]\nANGLE-A=") + c.a + "\nANGLE-B=" + c.b + "\n");
        // Exact comparison works because the expected angles, such as 359.5, have no rounding
        // error as floats.
        EXPECT_EQ(s.define.view_azimuth, c.azimuth) << c.a;
        // The start copies must be taken after the angles are brought into range, or they would
        // still hold values such as 675.
        EXPECT_EQ(s.define.view_azimuth_start, c.azimuth) << c.a;
        EXPECT_EQ(s.define.view_elevation, c.tilt) << c.b;
        EXPECT_EQ(s.define.view_elevation_start, c.tilt) << c.b;
    }
}
