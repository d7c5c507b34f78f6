// The command line: batch requests, bare names by extension, file, output, start-up and step
// options, malformed options and the joined argument text.
#include <cmath>
#include <filesystem>
#include <functional>
#include <gtest/gtest.h>
#include <string>
#include <vector>

#include "core/command_line.h"
#include "core/settings.h"
#include "tests/test_util.h"

namespace {

using Array3 = std::array<double, 3>;

// A parse in a private folder holding job.nc, "my files/job.nc" and Job.nc. "$D/" in a command
// line stands for that folder.
struct Parse {
    // Every Parse has its own folder, so two of them in one test cannot see each other's files or
    // links.
    TempDir dir;
    CommandLine cl;
    Settings s;
    CommandLineEnvironment env;
    // Ends in a slash, since "$D/" including its slash is replaced by it; expectations are
    // therefore written as D + "job.nc".
    std::string D;
    Parse()
    {
        D = dir.dir();
        write_file(dir.file("job.nc"), "G0X0\n");
        write_file(dir.file("my files/job.nc"), "G0X0\n");
        write_file(dir.file("Job2.nc"), "G0X0\n");
    }
    std::string expand(std::string_view text) const
    {
        std::string out;
        for (size_t i = 0; i < text.size(); ++i) {
            // Near the end substr gives fewer than three characters, which simply do not match, so
            // no length check is needed.
            if (text.substr(i, 3) == "$D/") {
                out += D;
                // Together with the loop's own step this passes the three characters of "$D/".
                i += 2;
            } else {
                out += text[i];
            }
        }
        return out;
    }
    // Parses `text`; `tail` stands in memory behind the text but is not part of it, so a read
    // beyond the text shows up as a changed value.
    void run(std::string_view text, std::string_view tail = {})
    {
        std::string buffer = expand(text);
        // The size is taken before the tail is added, so the view below ends where the command
        // line ends although the buffer goes on. A parser that looked for a terminating zero would
        // run into the tail.
        size_t size = buffer.size();
        buffer += tail;
        // The view points into a local buffer that is gone when run returns, so what cl and s hold
        // afterwards must be copies.
        cfg_parse_command_line(cl, s, env, std::string_view(buffer).substr(0, size));
    }
};

struct Case {
    const char* text;
    std::function<void(const Parse&)> check;
};

void run_cases(const std::vector<Case>& cases, const std::function<void(Parse&)>& setup = {})
{
    for (const Case& c : cases) {
        // The checks themselves carry no message; this trace adds the command line to each failure
        // inside them.
        SCOPED_TRACE(c.text);
        Parse p;
        // Plug-in slots must be in the environment before the parse, because they decide which
        // extensions count as a work.
        if (setup) setup(p);
        p.run(c.text);
        c.check(p);
    }
}

} // namespace

TEST(CommandLine, BatchRequestsAndTheirEndChecks)
{
    // These results depend on the whole line, not on the order of its words: "-XOH2 0.5" may stand
    // before the work and output it needs, and "-x6" before the NC program.
    run_cases({
        // A work and an output without an NC program: load, save, end.
        {"-d work.stl -o out.stl,b", [](const Parse& p) {
             EXPECT_EQ(p.cl.work_file_path, "work.stl");
             EXPECT_EQ(p.cl.cl_work_given, 1);
             EXPECT_EQ(p.cl.output_path, "out.stl");
             EXPECT_EQ(p.cl.output_kind, 3);
             EXPECT_EQ(p.cl.batch_mode, 1);
             // No run is -1, because 0 is a run level of its own.
             EXPECT_EQ(p.cl.run_request, -1);
             EXPECT_EQ(p.cl.startup_steps_pending, 1);
         }},
        // A run needs an NC program: without one nothing is run, and nothing is saved as if
        // it had been; the start-up tells the run level.
        {"-d work.stl -o out.stl,b -x6", [](const Parse& p) {
             EXPECT_EQ(p.cl.run_request, -1);
             // The level moves from run_request to run_without_program, so nothing runs, but the
             // user can still be told that 6 was asked for.
             EXPECT_EQ(p.cl.run_without_program, 6);
             EXPECT_EQ(p.cl.output_kind, 0);
             EXPECT_EQ(p.cl.batch_mode, 1);
         }},
        {"$D/job.nc -d work.dmf -x6", [](const Parse& p) {
             EXPECT_EQ(p.cl.nc_path, p.D + "job.nc");
             EXPECT_EQ(p.cl.nc_given, 1);
             EXPECT_EQ(p.cl.work_file_path, "work.dmf");
             EXPECT_EQ(p.cl.run_request, 6);
             // Level 6 runs unattended and is also a batch job. The suffix test further down shows
             // level 5 as unattended but not batch.
             EXPECT_EQ(p.cl.cl_unattended_run, 1);
             EXPECT_EQ(p.cl.batch_mode, 1);
             EXPECT_EQ(p.cl.startup_steps_pending, 1);
         }},
        // An unattended run of a program that does not open keeps its name for the selection to
        // report; an interactive level drops the run as before.
        {"-d work.dmf -x6 -o out.dmf $D/none.nc", [](const Parse& p) {
             EXPECT_EQ(p.cl.nc_path, p.D + "none.nc");
             EXPECT_EQ(p.cl.nc_given, 1);
             EXPECT_EQ(p.cl.run_request, 6);
         }},
        {"-d work.dmf -x4 $D/none.nc", [](const Parse& p) {
             EXPECT_EQ(p.cl.nc_given, 0);
             EXPECT_EQ(p.cl.run_request, -1);
         }},
        // An offset step without a work or an output is dropped, and the NC program with it.
        {"$D/job.nc -XOH2 0.5 -X2", [](const Parse& p) {
             EXPECT_EQ(p.cl.step_offset, 0);
             // The dropped step takes the NC program and the run with it, so -X2 does not fall
             // back to a plain cut that was not meant.
             EXPECT_EQ(p.cl.nc_given, 0);
             EXPECT_EQ(p.cl.run_request, -1);
             EXPECT_EQ(p.cl.startup_steps_pending, 0);
         }},
        {"-d w.dmf -XOH2 0.5", [](const Parse& p) {
             EXPECT_EQ(p.cl.step_offset, 0);
             EXPECT_EQ(p.cl.startup_steps_pending, 1);  // the work is still loaded
         }},
        {"-XOH2 0.5 -d w.dmf -o o.dmf $D/job.nc -X4", [](const Parse& p) {
             EXPECT_EQ(p.cl.step_offset, 22);
             EXPECT_FLOAT_EQ(p.s.define.offset_value, 0.5f);
             EXPECT_EQ(p.cl.batch_mode, 1);
             EXPECT_EQ(p.cl.nc_given, 0);  // a work step excludes a run
             EXPECT_EQ(p.cl.run_request, -1);
             EXPECT_EQ(p.cl.output_kind, 1);
         }},
        {"$D/job.nc -V5 -X4", [](const Parse& p) {
             // Next to an NC program and a run the 5 becomes an ordinary report request, 1.
             // Without a program, below, -V5 and -V6 keep their numbers, and only 6 makes a batch
             // job.
             EXPECT_EQ(p.cl.report_request, 1);
             EXPECT_EQ(p.cl.run_request, 4);
             EXPECT_EQ(p.cl.batch_mode, 0);
         }},
        {"-V6", [](const Parse& p) {
             EXPECT_EQ(p.cl.report_request, 6);
             EXPECT_EQ(p.cl.batch_mode, 1);
         }},
        {"-V5", [](const Parse& p) {
             EXPECT_EQ(p.cl.report_request, 5);
             EXPECT_EQ(p.cl.batch_mode, 0);
         }},
        {"$D/job.nc -VA -X5", [](const Parse& p) {
             EXPECT_EQ(p.cl.report_request, 1);
             // The A does not change the request itself; it only puts the report behind the run.
             EXPECT_EQ(p.cl.report_after_run, 1);
         }},
        // An NC program with an output but no work, and no run: batch.
        {"$D/job.nc -o out.dmf", [](const Parse& p) {
             EXPECT_EQ(p.cl.output_kind, 1);
             EXPECT_EQ(p.cl.batch_mode, 1);
         }},
        // Both and no run: the output is dropped.
        {"$D/job.nc -d w.dmf -o out.dmf", [](const Parse& p) {
             EXPECT_EQ(p.cl.output_kind, 0);
             EXPECT_EQ(p.cl.batch_mode, 0);
         }},
        // Runs 0 and 1 drop the output; run 2 keeps it.
        {"$D/job.nc -d w.dmf -o out.dmf -X1", [](const Parse& p) {
             EXPECT_EQ(p.cl.run_request, 1);
             EXPECT_EQ(p.cl.output_kind, 0);
         }},
        {"$D/job.nc -d w.dmf -o out.dmf -X2", [](const Parse& p) { EXPECT_EQ(p.cl.output_kind, 1); }},
        {"-T tools", [](const Parse& p) { EXPECT_EQ(p.cl.startup_steps_pending, 0); }},
        {"-X7", [](const Parse& p) {
             // The run is dropped for want of a program, yet the marks the level has set,
             // unattended and batch, stay.
             EXPECT_EQ(p.cl.run_request, -1);
             EXPECT_EQ(p.cl.cl_unattended_run, 1);
             EXPECT_EQ(p.cl.batch_mode, 1);
         }},
    });
}

TEST(CommandLine, EveryWorkStepNeedsAWorkAndAnOutput)
{
    // Every set step is kept when a work and an output are named; each one excludes the run.
    Parse p;
    // Seven steps, an NC program and a run on one line. Parsing keeps all seven steps although
    // only one will be carried out later; the run and the program are dropped.
    p.run("-d w.dmf -o o.dmf -XOZ 1 -XAL m.stl -XMS(1,2,3) -XR2 -XPP -XP3C -XD0.1h $D/job.nc -X6");
    EXPECT_EQ(p.cl.step_offset, 11);
    // L gives -1 and H gives 1, so the sign tells which model has priority and 0 is left for no
    // merge.
    EXPECT_EQ(p.cl.step_merge, -1);
    EXPECT_EQ(p.cl.step_move, 1);
    EXPECT_EQ(p.cl.step_rotate, 2);
    EXPECT_EQ(p.cl.step_paint, 1);
    EXPECT_EQ(p.cl.step_strip_pen, 3);
    EXPECT_EQ(p.cl.step_difference, 1);
    EXPECT_EQ(p.cl.run_request, -1);
    EXPECT_EQ(p.cl.nc_given, 0);

    Parse dropped;
    // The same steps without an output: a changed work that is not saved anywhere would be lost,
    // so each step must read 0.
    dropped.run("-d w.dmf -XOZ 1 -XAL m.stl -XMS(1,2,3) -XR2 -XPP -XP3C -XD0.1h");
    for (int32_t step : {dropped.cl.step_offset, dropped.cl.step_merge, dropped.cl.step_move, dropped.cl.step_rotate,
                         dropped.cl.step_paint, dropped.cl.step_strip_pen, dropped.cl.step_difference})
        EXPECT_EQ(step, 0);
}

TEST(CommandLine, BareNamesByExtension)
{
    // The extension decides the kind, without regard to case. The first settings, tool table,
    // controller or work name is kept and later ones are passed over; only an NC program is
    // replaced by a later one. "w.xyz" counts as a work because the setup lists .XYZ for a loaded
    // plug-in.
    run_cases({
        {"a.ini b.ini", [](const Parse& p) {
             EXPECT_EQ(p.s.paths.settingsName, "a.ini");
             EXPECT_EQ(p.cl.cl_settings_given, 1);
         }},
        {"c.Ctc", [](const Parse& p) {
             EXPECT_EQ(p.cl.cl_colour_file, "c.Ctc");
             EXPECT_EQ(p.cl.cl_colour_file_given, 1);
         }},
        {"a.ttl b.TTL", [](const Parse& p) {
             EXPECT_EQ(p.s.table.tool_table_path, "a.ttl");
             EXPECT_EQ(p.cl.cl_tool_table_given, 1);
         }},
        {"X.CTL y.ctl", [](const Parse& p) { EXPECT_EQ(p.s.table.controller_path, "X.CTL"); }},
        {"m.mtl", [](const Parse& p) {
             EXPECT_EQ(p.s.table.machine_path, "m.mtl");
             EXPECT_EQ(p.cl.cl_machine_given, 1);
         }},
        {"w.dmfz v.dmf", [](const Parse& p) { EXPECT_EQ(p.cl.work_file_path, "w.dmfz"); }},
        {"w.Stl", [](const Parse& p) { EXPECT_EQ(p.cl.work_file_path, "w.Stl"); }},
        {"w.xyz", [](const Parse& p) { EXPECT_EQ(p.cl.work_file_path, "w.xyz"); }},  // LOAD plug-in 2
        // An option named the work first.
        {"-D first.dmf w.dmf", [](const Parse& p) { EXPECT_EQ(p.cl.work_file_path, "first.dmf"); }},
        {"-T first a.ttl", [](const Parse& p) { EXPECT_EQ(p.s.table.tool_table_path, "first.TTL"); }},
        // A later NC program replaces an earlier one.
        {"$D/job.nc $D/Job2.nc", [](const Parse& p) { EXPECT_EQ(p.cl.nc_path, p.D + "Job2.nc"); }},
        {"\"$D/my files/job.nc\"", [](const Parse& p) { EXPECT_EQ(p.cl.nc_path, p.D + "my files/job.nc"); }},
        // Unquoted, the path is found by extending the first word; the next option still counts.
        {"$D/my files/job.nc -X2", [](const Parse& p) {
             // "$D/my" does not exist, so the next word is added and "$D/my files/job.nc" is
             // found. The extending stops there, which leaves -X2 as an option.
             EXPECT_EQ(p.cl.nc_path, p.D + "my files/job.nc");
             EXPECT_EQ(p.cl.run_request, 2);
         }},
        // A quoted name that does not open is not extended.
        {"\"$D/my\" files/job.nc", [](const Parse& p) {
             // The quotes mark the end of the name, so files/job.nc is not tried as its
             // continuation.
             EXPECT_EQ(p.cl.nc_given, 0);
             EXPECT_EQ(p.cl.nc_path, "");
         }},
        // A missing name takes the following words with it: they might have been part of it.
        {"$D/none.nc -X2 $D/job.nc", [](const Parse& p) {
             // No extension of the name exists, so both -X2 and the good program behind it are
             // used up.
             EXPECT_EQ(p.cl.nc_given, 0);
             EXPECT_EQ(p.cl.run_request, -1);
         }},
        // A folder is not an NC program.
        {"\"$D/my files\"", [](const Parse& p) { EXPECT_EQ(p.cl.nc_given, 0); }},
    }, [](Parse& p) { p.env.load_slots[1] = {1, ".abc;.XYZ"}; });
}

TEST(CommandLine, LinksAreFollowedAndLongNamesExpanded)
{
    Parse link;
    write_file(link.dir.file("real.stl"), "solid\n");
    std::filesystem::create_symlink(link.dir.file("real.stl"), link.dir.file("shortcut.lnk"));
    // A link to a link, with a relative target that has to be looked up in the link's own folder.
    // "second" has no extension, so only the name at the end of the chain can tell that this is a
    // work.
    std::filesystem::create_symlink("shortcut.lnk", link.dir.file("second"));
    link.run("$D/second");
    EXPECT_EQ(link.cl.work_file_path, link.D + "real.stl");

    Parse loop;  // a loop of links ends as a missing NC program
    // Each link names the other. create_symlink does not need its target to exist, so the first
    // can be made before the second.
    std::filesystem::create_symlink("b", loop.dir.file("a"));
    std::filesystem::create_symlink("a", loop.dir.file("b"));
    loop.run("$D/a");
    EXPECT_EQ(loop.cl.nc_given, 0);

    // The code changes only how the path is spelled. Job2.nc is found from "JOB2.NC" in all four
    // cases, but with 13 and 22 the path takes the spelling on disk and with 14 and 100 it keeps
    // the one typed.
    struct OsCase { int32_t code; bool expanded; };
    for (OsCase c : {OsCase{13, true}, OsCase{22, true}, OsCase{14, false}, OsCase{100, false}}) {
        SCOPED_TRACE(c.code);
        Parse p;
        p.env.os_version_code = c.code;
        p.run("$D/JOB2.NC");
        EXPECT_EQ(p.cl.nc_given, 1);
        EXPECT_EQ(p.cl.nc_path, p.D + (c.expanded ? "Job2.nc" : "JOB2.NC"));
    }
}

TEST(CommandLine, FileOptions)
{
    // A name without an extension gets the default of its option, such as .INI, .TTL or .DMF; one
    // that already has a known extension is kept. "base.abc" stays as it is because the setup
    // loads a plug-in for .abc.
    run_cases({
        {"-Ifoo", [](const Parse& p) {
             EXPECT_EQ(p.s.paths.settingsName, "foo.INI");
             EXPECT_EQ(p.cl.cl_settings_given, 1);
         }},
        {"-I  \"my set.ini\"", [](const Parse& p) { EXPECT_EQ(p.s.paths.settingsName, "my set.ini"); }},
        {"-IC bar", [](const Parse& p) {
             EXPECT_EQ(p.cl.cl_colour_file, "bar.CTC");
             // The colour file has its own flag; the settings flag must stay 0, or the default
             // settings file would seem to have been replaced.
             EXPECT_EQ(p.cl.cl_colour_file_given, 1);
             EXPECT_EQ(p.cl.cl_settings_given, 0);
         }},
        {"-ICbar", [](const Parse& p) {  // without a blank the C begins the settings name
             EXPECT_EQ(p.s.paths.settingsName, "Cbar.INI");
             EXPECT_EQ(p.cl.cl_colour_file_given, 0);
         }},
        {"-ic x.ctc", [](const Parse& p) { EXPECT_EQ(p.cl.cl_colour_file, "x.ctc"); }},
        {"-T tools,12", [](const Parse& p) {
             EXPECT_EQ(p.s.table.tool_table_path, "tools.TTL");
             EXPECT_EQ(p.cl.cl_tool_table_given, 1);
             // The number behind the comma is the tool to start with; it is cut off before .TTL is
             // added.
             EXPECT_EQ(p.cl.cl_initial_tool, 12);
         }},
        {"-T \"my,tools.ttl\",3 -X2", [](const Parse& p) {
             // Inside quotes a comma belongs to the name, so only the ",3" behind the closing
             // quote is the tool number.
             EXPECT_EQ(p.s.table.tool_table_path, "my,tools.ttl");
             EXPECT_EQ(p.cl.cl_initial_tool, 3);
         }},
        {"-C fanuc -M mill.mtl", [](const Parse& p) {
             EXPECT_EQ(p.s.table.controller_path, "fanuc.CTL");
             EXPECT_EQ(p.s.table.machine_path, "mill.mtl");
             EXPECT_EQ(p.cl.cl_controller_given, 1);
             EXPECT_EQ(p.cl.cl_machine_given, 1);
         }},
        {"-K base", [](const Parse& p) { EXPECT_EQ(p.s.dmf.basic_model_path, "base.DMF"); }},
        {"-K base.abc", [](const Parse& p) { EXPECT_EQ(p.s.dmf.basic_model_path, "base.abc"); }},  // LOAD plug-in
        {"-D \"my work\"", [](const Parse& p) { EXPECT_EQ(p.cl.work_file_path, "my work.DMF"); }},
        {"-D(100,100,30,0,0,0)", [](const Parse& p) {
             // The list gives the upper corner first: "(100,100,30,0,0,0)" has maximum 100, 100,
             // 30 and minimum 0, 0, 0.
             EXPECT_EQ(p.s.dmf.block_min, (Array3{0, 0, 0}));
             EXPECT_EQ(p.s.dmf.block_max, (Array3{100, 100, 30}));
             // A box has no file, so the path is empty while the work still counts as given.
             EXPECT_EQ(p.cl.work_file_path, "");
             EXPECT_EQ(p.cl.cl_work_given, 1);
             EXPECT_EQ(p.cl.cl_work_box_given, 1);
         }},
        {"-D(10,20,5,-1,-2,-3) -K k", [](const Parse& p) {
             EXPECT_EQ(p.s.dmf.block_min, (Array3{-1, -2, -3}));
             EXPECT_EQ(p.s.dmf.block_max, (Array3{10, 20, 5}));
             EXPECT_EQ(p.s.dmf.basic_model_path, "k.DMF");  // scanned on behind the list
         }},
        {"w.dmf -D(1,2,3,0,0,0)", [](const Parse& p) {
             // The box clears the name given before it, so the two kinds of work never stand side
             // by side.
             EXPECT_EQ(p.cl.work_file_path, "");
             EXPECT_EQ(p.cl.cl_work_box_given, 1);
         }},
        {"-DX(10,20,30) m", [](const Parse& p) {
             EXPECT_EQ(p.cl.swing_on, 1);
             EXPECT_EQ(p.cl.swing_axis, 0);
             // The first two numbers are the centre on the axes other than the swing axis, in X,
             // Y, Z order. For X they are Y and Z, giving {0, 10, 20}; for Y, below, (1,2,45)
             // gives {1, 0, 2}. The third is the angle in degrees, hence the sine of 0.5 for 30.
             EXPECT_EQ(p.cl.swing_centre, (Array3{0, 10, 20}));
             EXPECT_DOUBLE_EQ(p.cl.swing_angle, 30);
             EXPECT_NEAR(p.cl.swing_sin, 0.5, 1e-12);
             EXPECT_NEAR(p.cl.swing_cos, std::sqrt(3.0) / 2, 1e-12);
             EXPECT_EQ(p.cl.work_file_path, "m.DMF");
             EXPECT_EQ(p.cl.cl_work_given, 1);
         }},
        {"-dy (1,2,45) m.stl", [](const Parse& p) {
             EXPECT_EQ(p.cl.swing_axis, 1);
             EXPECT_EQ(p.cl.swing_centre, (Array3{1, 0, 2}));
             EXPECT_EQ(p.cl.work_file_path, "m.stl");
         }},
        {"-DZ m", [](const Parse& p) {
             EXPECT_EQ(p.cl.swing_axis, 2);
             // Without a list the swing is a quarter turn.
             EXPECT_DOUBLE_EQ(p.cl.swing_angle, 90);
             EXPECT_DOUBLE_EQ(p.cl.swing_sin, 1);
             // EXPECT_DOUBLE_EQ allows only four units in the last place, which near 0 is next to
             // nothing. The cosine of a rounded half pi is about 6e-17 and would fail, so the
             // quarter turn has to give an exact 0.
             EXPECT_DOUBLE_EQ(p.cl.swing_cos, 0);
         }},
        {"-DPX101 m.stl", [](const Parse& p) {
             EXPECT_EQ(p.cl.turn_on_load, 1);
             EXPECT_EQ(p.cl.turn_over_axis, 1);
             // The digits behind the axis are flags in the order mark, pen, side, so "101" keeps
             // mark and side but not pen. The axis is counted from 1 here, with X as 1 and Y as 2,
             // unlike swing_axis, which starts at 0.
             EXPECT_EQ(p.cl.turn_keep_mark, 1);
             EXPECT_EQ(p.cl.turn_keep_pen, 0);
             EXPECT_EQ(p.cl.turn_keep_side, 1);
             EXPECT_EQ(p.cl.work_file_path, "m.stl");
         }},
        {"-DPY1 m.stl", [](const Parse& p) {  // the flags end at the blank
             EXPECT_EQ(p.cl.turn_over_axis, 2);
             EXPECT_EQ(p.cl.turn_keep_mark, 1);
             EXPECT_EQ(p.cl.work_file_path, "m.stl");
         }},
        {"-Dpart.stl", [](const Parse& p) {  // P not followed by X or Y begins the name
             EXPECT_EQ(p.cl.turn_on_load, 0);
             EXPECT_EQ(p.cl.work_file_path, "part.stl");
         }},
    }, [](Parse& p) { p.env.load_slots[0] = {1, ".abc"}; });
}

TEST(CommandLine, OutputKinds)
{
    // The kind joins file type and variant: 1 for .DMF, 2 to 4 for .STL plain, ",b" and ",b2", 5
    // and 6 for .WRL plain and ",z", then 6 plus the slot number for a SAVE plug-in, so slot 2
    // gives 8.
    struct OutputCase { const char* option; const char* path; int32_t kind; };
    const OutputCase cases[] = {
        {"o.stl", "o.stl", 2},
        {"o.STL,B", "o.STL", 3},
        {"o.stl,b2", "o.stl", 4},
        {"o.wrl", "o.wrl", 5},
        {"o.WRL,Z", "o.WRL", 6},
        {"o", "o.DMF", 1},
        {"o.dmfz", "o.dmfz", 1},
        {"o.Dmf", "o.Dmf", 1},
        {"o,b", "o,b", 1},            // a suffix without .STL names a .DMF file
        {"o.sv2", "o.sv2", 8},        // SAVE plug-in slot 2
        {"o.sv3", "o.sv3", 9},
        {"\"my o.stl\",b", "my o.stl", 3},
        {"\"my o.stl\",b2", "my o.stl", 4},
        {"\"my o.wrl\",z", "my o.wrl", 6},
        {"\"my o\",b", "my o.DMF", 1},
    };
    for (const OutputCase& c : cases) {
        SCOPED_TRACE(c.option);
        Parse p;
        p.env.save_slots[1] = {1, ".sv2"};
        p.env.save_slots[2] = {1, ".sv3"};
        // This slot names .sv3 too and comes first. The search must pass over it because it is not
        // loaded and settle on the third, which gives kind 9.
        p.env.save_slots[0] = {0, ".sv3"};  // not loaded
        p.run(std::string("-d w.dmf -o ") + c.option + " -K k");
        EXPECT_EQ(p.cl.output_path, c.path);
        EXPECT_EQ(p.cl.output_kind, c.kind);
        EXPECT_EQ(p.s.dmf.basic_model_path, "k.DMF");  // the scan went on behind the name
    }
}

TEST(CommandLine, StartUpValues)
{
    run_cases({
        {"-S(1,2.5,-3)", [](const Parse& p) {
             // Decimals and negative numbers are both taken, in X, Y, Z order.
             EXPECT_EQ(p.s.define.control_point, (Array3{1, 2.5, -3}));
             EXPECT_EQ(p.cl.cl_control_point_given, 1);
         }},
        {"-S job", [](const Parse& p) { EXPECT_EQ(p.cl.cl_control_point_given, 0); }},
        {"-P(0.5,0.25)", [](const Parse& p) {
             EXPECT_DOUBLE_EQ(p.s.define.work_pitch, 0.5);
             // The first number goes into two fields, the pitch in use and the pitch as set; the
             // second goes into move_pitch.
             EXPECT_DOUBLE_EQ(p.s.define.work_pitch_setting, 0.5);
             EXPECT_DOUBLE_EQ(p.s.define.move_pitch, 0.25);
         }},
        {"-P(-1,0)", [](const Parse& p) {  // not positive: left to the settings file
             // 0 means not given, so a negative or zero pitch leaves the field as if the option
             // had not been there.
             EXPECT_DOUBLE_EQ(p.s.define.work_pitch, 0);
             EXPECT_DOUBLE_EQ(p.s.define.move_pitch, 0);
         }},
        {"-(10,-20,640,480)", [](const Parse& p) {
             EXPECT_EQ(p.s.save.window_rect.x, 10);
             // A negative position is valid, as a window may stand partly off the screen or on a
             // second one.
             EXPECT_EQ(p.s.save.window_rect.y, -20);
             EXPECT_EQ(p.s.save.window_rect.width, 640);
             EXPECT_EQ(p.s.save.window_rect.height, 480);
             EXPECT_EQ(p.cl.cl_window_given, 1);
         }},
        {"-F20 -X2 $D/job.nc", [](const Parse& p) {
             // The digits end at the blank, so -X2 is read as the next option and not as part of
             // the height.
             EXPECT_EQ(p.cl.font_height, 20);
             EXPECT_EQ(p.cl.run_request, 2);
         }},
        {"-F 20 $D/job.nc", [](const Parse& p) {  // the number is not taken for a file name
             EXPECT_EQ(p.cl.font_height, 20);
             EXPECT_EQ(p.cl.nc_given, 1);
         }},
        {"-G3 $D/job.nc", [](const Parse& p) {
             EXPECT_EQ(p.cl.ideal_processor, 3);
             EXPECT_EQ(p.cl.nc_given, 1);
         }},
        {"-G123 $D/job.nc", [](const Parse& p) {
             // Three digits are read as one number, and none of them may be left over to become
             // the start of the program's name.
             EXPECT_EQ(p.cl.ideal_processor, 123);
             EXPECT_EQ(p.cl.nc_path, p.D + "job.nc");
         }},
        {"-V $D/job.nc", [](const Parse& p) {
             EXPECT_EQ(p.cl.report_request, 1);
             EXPECT_EQ(p.cl.nc_given, 1);
         }},
        {"-Q $D/job.nc", [](const Parse& p) { EXPECT_EQ(p.cl.nc_given, 1); }},  // unknown letter
    });
}

// An option whose required list in parentheses is missing or not closed is not taken: its
// word is named for the start-up to tell, and the words after it keep their meaning (the run
// level, the output and the program are not swallowed as a file name with blanks).
TEST(CommandLine, MalformedOptionsAreNamedAndTheWordsAfterThemKeepTheirMeaning)
{
    struct Case {
        const char* text;
        const char* word;  // the malformed option as named
    };
    // Each list is open, or missing altogether, and the option is named up to its first blank. In
    // the last case the ")" of out(1).dmf must not close the list of -P, for then -X6 and -O would
    // vanish into it.
    const Case cases[] = {
        {"-P0.5 -X6 -O out.dmf $D/job.nc", "-P0.5"},
        {"-P(0.5 -X6 -O out.dmf $D/job.nc", "-P(0.5"},
        {"-P(0.5,0.1 -X6 -O out.dmf $D/job.nc", "-P(0.5,0.1"},
        {"-S1,2,3 -X6 -O out.dmf $D/job.nc", "-S1,2,3"},
        {"-S -X6 -O out.dmf $D/job.nc", "-S"},
        {"-(10,20,640 -X6 -O out.dmf $D/job.nc", "-(10,20,640"},
        {"-D(1,2,3 -X6 -O out.dmf $D/job.nc", "-D(1,2,3"},
        {"-DX(1,2,90 -X6 -O out.dmf $D/job.nc", "-DX(1,2,90"},
        // A ")" further on belongs to another word.
        {"-P(0.5 -X6 -O out(1).dmf $D/job.nc", "-P(0.5"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        Parse p;
        p.run(c.text);
        // The whole list is compared, so a good word behind the bad one must not be named as well.
        EXPECT_EQ(p.cl.malformed_options, std::vector<std::string>{c.word});
        EXPECT_EQ(p.cl.run_request, 6);
        EXPECT_EQ(p.cl.batch_mode, 1);
        EXPECT_EQ(p.cl.nc_path, p.D + "job.nc");
        EXPECT_EQ(p.cl.output_kind, 1);
        // Only part of the name is compared, because one case writes to out(1).dmf and the others
        // to out.dmf.
        EXPECT_NE(p.cl.output_path.find("out"), std::string::npos) << p.cl.output_path;
        EXPECT_DOUBLE_EQ(p.s.define.work_pitch, 0) << "the malformed pitch is not taken";
        EXPECT_DOUBLE_EQ(p.s.define.move_pitch, 0);
        EXPECT_EQ(p.cl.cl_control_point_given, 0);
        EXPECT_EQ(p.cl.cl_window_given, 0);
        EXPECT_EQ(p.cl.cl_work_box_given, 0);
        EXPECT_EQ(p.cl.swing_on, 0);
    }
    // Well-formed lists, with blanks inside and after the option letter, are taken and name
    // nothing.
    for (const char* text : {"-P(0.5, 0.1) -X6 $D/job.nc", "-P (0.5,0.1) -X6 $D/job.nc"}) {
        SCOPED_TRACE(text);
        Parse p;
        p.run(text);
        EXPECT_TRUE(p.cl.malformed_options.empty());
        EXPECT_DOUBLE_EQ(p.s.define.work_pitch, 0.5);
        EXPECT_DOUBLE_EQ(p.s.define.move_pitch, 0.1);
        EXPECT_EQ(p.cl.run_request, 6);
    }
}

// A run level without an NC program runs nothing and saves nothing; the level is kept for the
// start-up to tell. A work step is what its command line asks for, whatever the run level.
TEST(CommandLine, RunLevelWithoutAProgram)
{
    struct Case {
        const char* text;
        int32_t level;   // run_without_program
        int32_t output;  // output_kind
        int32_t batch;
    };
    // The three columns follow separate rules. Levels 2 and up without a program are kept and drop
    // the output; -X4 alone is interactive and so no batch job, while -X7 is one. In the last row
    // -XR1 makes the line a work step, so its save stays and the missing program is not mentioned.
    const Case cases[] = {
        {"part.dmf -X6 -O result.dmf", 6, 0, 1},
        {"part.dmf -X5 -O result.dmf", 5, 0, 1},
        {"part.dmf -X2 -O result.dmf", 2, 0, 1},
        {"part.dmf -X4", 4, 0, 0},
        {"-X7", 7, 0, 1},
        {"part.dmf -X1 -O result.dmf", 0, 1, 1},  // levels 0 and 1 run nothing anyway
        {"part.dmf -O result.dmf", 0, 1, 1},
        {"part.dmf -X6 -O result.dmf $D/job.nc", 0, 1, 1},
        {"part.dmf -XR1 -X6 -O result.dmf", 0, 1, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        Parse p;
        p.run(c.text);
        EXPECT_EQ(p.cl.run_without_program, c.level);
        EXPECT_EQ(p.cl.output_kind, c.output);
        EXPECT_EQ(p.cl.batch_mode, c.batch);
        // Where a level was kept aside, the run itself must be gone; a level in both places would
        // be told as missing and also started.
        if (c.level) {
            EXPECT_EQ(p.cl.run_request, -1);
        }
    }
}

TEST(CommandLine, RunSuffixes)
{
    struct RunCase {
        const char* option;
        int32_t run, highSpeed, plugin, noResults, noReports, unattended, batch;
    };
    // Letters may come in either order, "nf" or "s1n", and "s" without a digit means plug-in 1.
    // The meaning depends on the level: n closes the results at 3 and 4 but the reports at 5 and
    // 6, plug-ins are not taken at 3, and 7 ignores both f and n. Levels 5 to 7 are unattended, 6
    // and 7 also batch.
    const RunCase cases[] = {
        {"-X0", 0, 0, 0, 0, 0, 0, 0},
        {"-X 2", 2, 0, 0, 0, 0, 0, 0},
        {"-X3f", 3, 1, 0, 0, 0, 0, 0},
        {"-X3n", 3, 0, 0, 1, 0, 0, 0},
        {"-X3nf", 3, 1, 0, 1, 0, 0, 0},
        {"-X3s2", 3, 0, 0, 0, 0, 0, 0},  // no plug-in runs of kind 3
        {"-X4s2", 4, 0, 2, 0, 0, 0, 0},
        {"-X4s", 4, 0, 1, 0, 0, 0, 0},
        {"-X4ns3", 4, 0, 3, 1, 0, 0, 0},
        {"-X4s1n", 4, 0, 1, 1, 0, 0, 0},
        {"-X4sn", 4, 0, 1, 1, 0, 0, 0},
        {"-X5fn", 5, 1, 0, 0, 1, 1, 0},
        {"-X5s2", 5, 0, 2, 0, 0, 1, 0},
        {"-X6n", 6, 0, 0, 0, 1, 1, 1},
        {"-X6S3", 6, 0, 3, 0, 0, 1, 1},
        {"-X7", 7, 0, 0, 0, 0, 1, 1},
        {"-X7fn", 7, 0, 0, 0, 0, 1, 1},
    };
    for (const RunCase& c : cases) {
        SCOPED_TRACE(c.option);
        Parse p;
        p.run(std::string(c.option) + " $D/job.nc");
        EXPECT_EQ(p.cl.nc_given, 1);  // the suffix did not spill into the next word
        EXPECT_EQ(p.cl.run_request, c.run);
        EXPECT_EQ(p.cl.high_speed_request, c.highSpeed);
        EXPECT_EQ(p.cl.sim_plugin_request, c.plugin);
        EXPECT_EQ(p.cl.cl_no_open_results, c.noResults);
        EXPECT_EQ(p.cl.cl_no_open_reports, c.noReports);
        EXPECT_EQ(p.cl.cl_unattended_run, c.unattended);
        EXPECT_EQ(p.cl.batch_mode, c.batch);
    }
}

TEST(CommandLine, WorkStepOptions)
{
    struct OffsetCase { const char* option; int32_t code; float value; };
    // The code is a letter part plus a digit part: N adds 0, Z adds 10, H adds 20, and a missing
    // digit counts as 1. So -XOZ2 is 12 and -XOH is 21. In "0,5" the number ends at the comma and
    // gives 0, yet the step is still taken.
    const OffsetCase offsets[] = {
        {"-XOZ 1.5", 11, 1.5f}, {"-XOZ2 1", 12, 1.0f}, {"-XON 2", 1, 2.0f},    {"-XON2 2", 2, 2.0f},
        {"-XON3 2", 3, 2.0f},   {"-XOH 2", 21, 2.0f},  {"-XOH2 0.5", 22, 0.5f}, {"-XOH3 -0.5", 23, -0.5f},
        {"-XOh2 0,5", 22, 0.0f}, // a decimal comma is not a number
    };
    for (const OffsetCase& c : offsets) {
        SCOPED_TRACE(c.option);
        Parse p;
        // The option stands in front, so reading its value must stop before -d for the work and
        // output to be found.
        p.run(std::string(c.option) + " -d w.dmf -o o.dmf");
        EXPECT_EQ(p.cl.step_offset, c.code);
        EXPECT_FLOAT_EQ(p.s.define.offset_value, c.value);
        EXPECT_EQ(p.cl.output_kind, 1);
    }

    run_cases({
        {"-XAH m -d w.dmf -o o.dmf", [](const Parse& p) {
             // H gives 1 and L gives -1. With neither letter, as in "-XA m" below, there is no
             // merge.
             EXPECT_EQ(p.cl.step_merge, 1);
             EXPECT_EQ(p.cl.merge_model_path, "m.DMF");
         }},
        {"-XAL \"m m.stl\" -d w.dmf -o o.dmf", [](const Parse& p) {
             EXPECT_EQ(p.cl.step_merge, -1);
             EXPECT_EQ(p.cl.merge_model_path, "m m.stl");
         }},
        {"-XA m -d w.dmf -o o.dmf", [](const Parse& p) { EXPECT_EQ(p.cl.step_merge, 0); }},
        {"-XMS(1,2,3) -d w.dmf -o o.dmf", [](const Parse& p) {
             // S and O select two kinds of move, 1 and 2; the three numbers are read alike for
             // both.
             EXPECT_EQ(p.cl.step_move, 1);
             EXPECT_EQ(p.cl.move_amount, (Array3{1, 2, 3}));
             EXPECT_EQ(p.cl.batch_mode, 1);
         }},
        {"-XMO(-5,0,2) -d w.dmf -o o.dmf", [](const Parse& p) {
             EXPECT_EQ(p.cl.step_move, 2);
             EXPECT_EQ(p.cl.move_amount, (Array3{-5, 0, 2}));
         }},
        {"-XR5 -d w.dmf -o o.dmf", [](const Parse& p) { EXPECT_EQ(p.cl.step_rotate, 5); }},
        {"-XR6 -d w.dmf -o o.dmf", [](const Parse& p) {
             // 5 is still taken and 6 is not: a number out of range leaves the step at 0 instead
             // of being cut to the nearest valid one.
             EXPECT_EQ(p.cl.step_rotate, 0);
             EXPECT_EQ(p.cl.batch_mode, 1);  // from the load and save
         }},
        {"-XPC -d w.dmf -o o.dmf", [](const Parse& p) { EXPECT_EQ(p.cl.step_paint, 2); }},
        {"-XP7C -d w.dmf -o o.dmf", [](const Parse& p) { EXPECT_EQ(p.cl.step_strip_pen, 7); }},
        {"-XPAC -d w.dmf -o o.dmf", [](const Parse& p) { EXPECT_EQ(p.cl.step_strip_pen, 8); }},
        {"-XP8C -d w.dmf -o o.dmf", [](const Parse& p) {
             // The value 8 stands for every pen and comes from -XPAC. As a digit 8 is refused, so
             // a slip in the pen number does not strip the whole work.
             EXPECT_EQ(p.cl.step_strip_pen, 0);
             EXPECT_EQ(p.cl.output_kind, 1);  // the scan went on after the blank
         }},
    });
}

TEST(CommandLine, ModPluginStep)
{
    struct ModCase { const char* option; std::array<int32_t, 4> slots; int32_t count; int32_t step; int32_t batch; };
    // Without a digit the loaded slot is used, here 2; with a digit that number must be among the
    // loaded slots. A miss gives -1 and not 0, because 0 means that no step was asked for, as with
    // the cut-off "-XVLMO".
    const ModCase cases[] = {
        {"-XVLMOD", {2, 0, 0, 0}, 1, 2, 1},
        {"-xvlmod3", {0, 1, 0, 3}, 2, 3, 1},
        {"-XVLMOD1", {2, 0, 0, 0}, 1, -1, 1},  // vlmod1 not loaded: a step that must fail
        {"-XVLMOD", {0, 0, 0, 0}, 0, -1, 1},   // no MOD plug-in at all: the same
        {"-XVLMO", {2, 0, 0, 0}, 1, 0, 0},
    };
    for (const ModCase& c : cases) {
        SCOPED_TRACE(c.option);
        Parse p;
        p.env.mod_slots = c.slots;
        p.env.mod_slot_count = c.count;
        p.run(std::string("-d w.dmf -o o.dmf ") + c.option);
        EXPECT_EQ(p.cl.step_mod_plugin, c.step);
        // Parsed without a work and an output, so nothing but the option itself can make this a
        // batch job.
        Parse alone;
        alone.env = p.env;
        alone.run(c.option);
        EXPECT_EQ(alone.cl.batch_mode, c.batch);
    }
}

TEST(CommandLine, DifferenceStep)
{
    struct DiffCase {
        const char* option;
        int32_t area;
        double margin;
        int32_t normal, byPen, pen, recolourSame;
        double offset;
    };
    // In "-XD+0.05h3k,0.1" the sign gives area 1, 0.05 is the margin, h leaves normal at 0, 3 is
    // the pen and turns byPen on, k sets recolourSame to 0, and 0.1 is the offset. With p, or with
    // no pen number, byPen is 0 and the pen stays at 1. Without a sign the area is 1.
    const DiffCase cases[] = {
        {"-XD+0.05h3k,0.1", 1, 0.05, 0, 1, 3, 0, 0.1},
        {"-XD-0.02np", -1, 0.02, 1, 0, 1, 1, 0},
        {"-XD0.1H", 1, 0.1, 0, 0, 1, 1, 0},
        {"-XD0.1h12", 1, 0.1, 0, 1, 12, 1, 0},  // kept as given: the painting refuses it
        {"-XD0.1h99", 1, 0.1, 0, 1, 99, 1, 0},  // the paint mark
        {"-XD0.1n5K", 1, 0.1, 1, 1, 5, 0, 0},
        {"-XD0.3hp,2", 1, 0.3, 0, 0, 1, 1, 2},
    };
    for (const DiffCase& c : cases) {
        SCOPED_TRACE(c.option);
        Parse p;
        p.run(std::string(c.option) + " -d w.dmf -o o.dmf");
        const DefineSettings& d = p.s.define;
        EXPECT_EQ(p.cl.step_difference, 1);
        // Set together with the step, so both have to be looked at when either is changed.
        EXPECT_EQ(p.cl.batch_diff_paint, 1);
        EXPECT_EQ(d.difference_area, c.area);
        EXPECT_DOUBLE_EQ(d.difference_margin, c.margin);
        EXPECT_EQ(d.difference_normal, c.normal);
        EXPECT_EQ(d.difference_by_pen, c.byPen);
        EXPECT_EQ(d.difference_pen, c.pen);
        EXPECT_EQ(d.difference_recolour_same, c.recolourSame);
        EXPECT_DOUBLE_EQ(d.difference_offset, c.offset);
        EXPECT_EQ(p.cl.output_kind, 1);
    }

    // A blank after h reads the next argument whole.
    Parse blank;
    // The h may be followed by a pen number, but here a blank follows; the reading must end there
    // and leave -d as an option.
    blank.run("-XD0.1h -d w.dmf -o o.dmf");
    EXPECT_EQ(blank.cl.step_difference, 1);
    EXPECT_EQ(blank.cl.work_file_path, "w.dmf");
    EXPECT_EQ(blank.s.define.difference_by_pen, 0);

    // A dropped step leaves the difference values to the settings file.
    Parse dropped;
    dropped.run("-XD-0.5n3k,1");
    // The line has neither work nor output, so the step goes. The values below are the defaults,
    // area 1 and margin 0.01, not the -1 and 0.5 that were typed.
    EXPECT_EQ(dropped.cl.step_difference, 0);
    EXPECT_EQ(dropped.s.define.difference_area, 1);
    EXPECT_DOUBLE_EQ(dropped.s.define.difference_margin, 0.01);
    EXPECT_EQ(dropped.s.define.difference_by_pen, 0);
}

// Options cut off at the end of the text: nothing behind the text is read, missing values are 0.
TEST(CommandLine, OptionsAtTheEndReadNothingBeyond)
{
    // Built to be tempting: its numbers and ")" would complete a cut-off list, its k and digit a
    // difference option, and -X6 would start a run. Read by mistake, "-T x," would get tool 7.
    const char* tail = "7,9,5)k1 H2 -X6 job.nc";
    run_cases({
        {"-", [](const Parse& p) { EXPECT_EQ(p.cl.run_request, -1); }},
        {"-I", [](const Parse& p) {
             // With no name the default stays and the flag stays 0, so the option has no effect at
             // all.
             EXPECT_EQ(p.s.paths.settingsName, "velmor.ini");
             EXPECT_EQ(p.cl.cl_settings_given, 0);
         }},
        {"-I ", [](const Parse& p) { EXPECT_EQ(p.s.paths.settingsName, "velmor.ini"); }},
        {"-IC", [](const Parse& p) { EXPECT_EQ(p.s.paths.settingsName, "C.INI"); }},
        {"-IC ", [](const Parse& p) { EXPECT_EQ(p.cl.cl_colour_file_given, 0); }},
        {"-T", [](const Parse& p) { EXPECT_EQ(p.cl.cl_tool_table_given, 0); }},
        {"-T x,", [](const Parse& p) {
             // The comma is cut from the name even though no tool number follows it.
             EXPECT_EQ(p.s.table.tool_table_path, "x.TTL");
             EXPECT_EQ(p.cl.cl_initial_tool, 0);
         }},
        {"-C", [](const Parse& p) { EXPECT_EQ(p.cl.cl_controller_given, 0); }},
        {"-K", [](const Parse& p) { EXPECT_EQ(p.s.dmf.basic_model_path, ""); }},
        {"-D", [](const Parse& p) { EXPECT_EQ(p.cl.cl_work_given, 0); }},
        // A list the text ends in before its ")" is not taken, and is told by its word.
        {"-D(", [](const Parse& p) {
             // The corners keep their defaults; an open list is taken as a whole or not at all.
             EXPECT_EQ(p.s.dmf.block_max, (Array3{100, 100, 30}));
             EXPECT_EQ(p.cl.cl_work_box_given, 0);
             EXPECT_EQ(p.cl.malformed_options, std::vector<std::string>{"-D("});
         }},
        {"-D(1,2", [](const Parse& p) {
             EXPECT_EQ(p.s.dmf.block_max, (Array3{100, 100, 30}));
             EXPECT_EQ(p.s.dmf.block_min, (Array3{0, 0, 0}));
             EXPECT_EQ(p.cl.malformed_options, std::vector<std::string>{"-D(1,2"});
         }},
        {"-DX(1,2", [](const Parse& p) { EXPECT_EQ(p.cl.swing_on, 0); }},  // no model name
        {"-DPX", [](const Parse& p) { EXPECT_EQ(p.cl.turn_on_load, 0); }},
        {"-DPX1", [](const Parse& p) { EXPECT_EQ(p.cl.turn_keep_pen, 0); }},
        {"-S(1", [](const Parse& p) {
             EXPECT_EQ(p.cl.cl_control_point_given, 0);
             EXPECT_EQ(p.cl.malformed_options, std::vector<std::string>{"-S(1"});
         }},
        {"-S(1,", [](const Parse& p) { EXPECT_EQ(p.cl.cl_control_point_given, 0); }},
        {"-P(", [](const Parse& p) {
             EXPECT_DOUBLE_EQ(p.s.define.work_pitch, 0);
             EXPECT_EQ(p.cl.malformed_options, std::vector<std::string>{"-P("});
         }},
        {"-(10,20", [](const Parse& p) {
             EXPECT_EQ(p.cl.cl_window_given, 0);
             // The 20 was already there to be read, but y still holds its default of -1, so no
             // value is stored before the list is known to be closed.
             EXPECT_EQ(p.s.save.window_rect.y, -1);
             EXPECT_EQ(p.cl.malformed_options, std::vector<std::string>{"-(10,20"});
         }},
        {"-O", [](const Parse& p) { EXPECT_EQ(p.cl.output_path, ""); }},
        {"-d w.dmf -O \"o.stl\",", [](const Parse& p) { EXPECT_EQ(p.cl.output_kind, 2); }},
        {"-d w.dmf -O \"o.stl\",b", [](const Parse& p) { EXPECT_EQ(p.cl.output_kind, 3); }},
        {"-F", [](const Parse& p) { EXPECT_EQ(p.cl.font_height, 13); }},
        {"-F2", [](const Parse& p) { EXPECT_EQ(p.cl.font_height, 2); }},
        {"-G", [](const Parse& p) { EXPECT_EQ(p.cl.ideal_processor, -1); }},
        {"-G1", [](const Parse& p) { EXPECT_EQ(p.cl.ideal_processor, 1); }},
        {"-V", [](const Parse& p) {
             EXPECT_EQ(p.cl.report_request, 1);
             EXPECT_EQ(p.cl.report_after_run, 0);
         }},
        {"-X", [](const Parse& p) { EXPECT_EQ(p.cl.batch_mode, 0); }},
        {"-X ", [](const Parse& p) { EXPECT_EQ(p.cl.batch_mode, 0); }},
        {"-X4s", [](const Parse& p) { EXPECT_EQ(p.cl.sim_plugin_request, 1); }},
        {"-XO", [](const Parse& p) {
             EXPECT_EQ(p.cl.step_offset, 0);
             EXPECT_FLOAT_EQ(p.s.define.offset_value, 0.0f);
         }},
        {"-d w -o o -XOH", [](const Parse& p) {
             // The letter is enough for the step: the digit counts as 1, which gives 21, and the
             // missing distance is 0.
             EXPECT_EQ(p.cl.step_offset, 21);
             EXPECT_FLOAT_EQ(p.s.define.offset_value, 0.0f);
         }},
        {"-d w -o o -XOH2 ", [](const Parse& p) { EXPECT_FLOAT_EQ(p.s.define.offset_value, 0.0f); }},
        {"-XA", [](const Parse& p) { EXPECT_EQ(p.cl.merge_model_path, ""); }},
        {"-d w -o o -XAH", [](const Parse& p) { EXPECT_EQ(p.cl.step_merge, 0); }},
        {"-d w -o o -XMS(", [](const Parse& p) { EXPECT_EQ(p.cl.move_amount, (Array3{0, 0, 0})); }},
        {"-d w -o o -XMS(1,2,3)", [](const Parse& p) { EXPECT_EQ(p.cl.move_amount, (Array3{1, 2, 3})); }},
        {"-d w -o o -XR", [](const Parse& p) { EXPECT_EQ(p.cl.step_rotate, 0); }},
        {"-d w -o o -XP", [](const Parse& p) { EXPECT_EQ(p.cl.step_paint, 0); }},
        {"-d w -o o -XP3", [](const Parse& p) { EXPECT_EQ(p.cl.step_strip_pen, 0); }},
        {"-d w -o o -XD", [](const Parse& p) {
             // Here the step is valid and its missing margin reads 0. That differs from a dropped
             // step, which leaves the default 0.01 in place.
             EXPECT_EQ(p.cl.step_difference, 1);
             EXPECT_DOUBLE_EQ(p.s.define.difference_margin, 0.0);
         }},
        {"-d w -o o -XD-", [](const Parse& p) { EXPECT_EQ(p.s.define.difference_area, -1); }},
        {"-d w -o o -XD0.5h", [](const Parse& p) {
             // No pen number means not by pen, and recolouring the same stays on because only a k
             // turns it off.
             EXPECT_EQ(p.s.define.difference_by_pen, 0);
             EXPECT_EQ(p.s.define.difference_recolour_same, 1);
         }},
        {"-d w -o o -XD0.5h1", [](const Parse& p) {
             EXPECT_EQ(p.s.define.difference_pen, 1);
             EXPECT_EQ(p.s.define.difference_recolour_same, 1);
         }},
        {"-d w -o o -XD0.5h1k,", [](const Parse& p) { EXPECT_DOUBLE_EQ(p.s.define.difference_offset, 0.0); }},
        {"\"$D/job.nc", [](const Parse& p) { EXPECT_EQ(p.cl.nc_path, p.D + "job.nc"); }},
        {"\"", [](const Parse& p) { EXPECT_EQ(p.cl.nc_given, 0); }},
    });
    // The same, with text in memory behind the command line.
    Parse p;
    // The tail begins with a 7 right behind the comma, so a read past the end would give tool 7
    // instead of 0.
    p.run("-T x,", tail);
    EXPECT_EQ(p.cl.cl_initial_tool, 0);
    for (const char* text : {"-S(1,", "-D(1,2", "-XD0.5h", "-XOH2 ", "-F", "-G", "-V", "-X", "-XMS(", "-(10,20"}) {
        SCOPED_TRACE(text);
        Parse cut, whole;
        cut.run(text, tail);
        whole.run(text);
        // Comparing the two dumps covers many fields at once. None of these texts contains "$D/",
        // so the two private folders cannot make the dumps differ.
        EXPECT_EQ(cfg_dump_command_line(cut.cl, cut.s), cfg_dump_command_line(whole.cl, whole.s));
    }
}

TEST(CommandLine, ModelArgumentPosition)
{
    struct ModelCase { const char* text; int32_t start; const char* name; int32_t end; };
    // The position comes back on the last character used, not behind it, so a caller that steps on
    // by one continues correctly. In "-D w.stl -X2" that is 7, the l of .stl; with "-D" alone it
    // goes back from 2 to 1, the last character of the text.
    const ModelCase cases[] = {
        {"-D w.stl -X2", 2, "w.stl", 7},
        {"-D \"a b\" x", 2, "a b.DMF", 7},  // on the closing quote
        {"-D \"a b", 2, "a b.DMF", 6},      // no closing quote: the last character
        {"-D w", 2, "w.DMF", 3},
        {"-D", 2, "", 1},
        {"-D   ", 2, "", 4},
        {"x.abc", 0, "x.abc", 4},
    };
    CommandLineEnvironment env;
    // The slot has .ABC and the argument .abc: the match ignores case, so no .DMF is added to
    // "x.abc".
    env.load_slots[2] = {1, ".ABC"};
    for (const ModelCase& c : cases) {
        SCOPED_TRACE(c.text);
        int32_t pos = c.start;
        // Filled beforehand, so a missing name has to be shown by clearing it and not by leaving
        // it alone.
        std::string out = "old";
        cfg_parse_model_arg(pos, c.text, out, env);
        EXPECT_EQ(out, c.name);
        EXPECT_EQ(pos, c.end);
    }
}

TEST(CommandLine, ArgumentsJoinIntoOneText)
{
    const char* argv[] = {"velmor", "job.nc", "/data/my files/w.dmf", "", "-Imy set", "-X6", "tab\there"};
    // The program's own name and the empty argument are left out. An argument with a blank or a
    // tab gets quotes, but "-Imy set" does not, although it has a blank, because it begins with an
    // option.
    EXPECT_EQ(cfg_join_arguments(7, argv), "job.nc \"/data/my files/w.dmf\" -Imy set -X6 \"tab\there\"");
    EXPECT_EQ(cfg_join_arguments(1, argv), "");

    // A path with blanks passes through the joined text whole.
    Parse p;
    // The shell has already removed the quotes from such a path; joining must put them back, or
    // the parser would see two words.
    std::string path = p.D + "my files/job.nc";
    const char* args[] = {"velmor", path.c_str(), "-X2"};
    p.run(cfg_join_arguments(3, args));
    EXPECT_EQ(p.cl.nc_path, path);
    EXPECT_EQ(p.cl.run_request, 2);
}

TEST(CommandLine, SettingsReaderKeepsWhatTheCommandLineGave)
{
    Parse p;
    // Each value here differs from the one on the command line below, so whichever source wins can
    // be told from the result.
    write_file(p.dir.file("mine.ini"),
               "[Table]\nTOOL_TABLE=file.ttl\n"
               "[DMFdata]\nINITIAL SIZE=(1,2,3,4,5,6)\n"
               "[Define]\nCONTROL POINT=(9,9,9)\nPITCH(WORK)=2\nPITCH(MOVE)=3\nOFFSET VALUE=4\n"
               "DIFFERENCE AREA=PLUS\nDIFFERENCE MARGIN=0.9\n"
               "[Save]\nX=1\nY=2\nHEIGHT=3\nWIDE=4\n");
    // The parse must come before the settings are read, because the reader uses cl to know what to
    // leave alone. The box serves as the work and -o names an output, so the offset and difference
    // steps are kept, and their values with them.
    p.run("-I $D/mine -T $D/tools,5 -D(10,20,30,1,2,3) -S(7,8,9) -P(0.5,0.25) -(11,12,13,14) "
          "-XOZ 0.75 -XD-0.2h -o out.dmf");
    SettingsEnvironment env;
    env.currentDir = p.D;
    env.programPath = p.D + "prog/velmor";
    cfg_read_settings(p.s, p.cl, env);
    // The option makes this mine.INI, while the file on disk is mine.ini.
    EXPECT_EQ(p.s.paths.settingsPath, p.D + "mine.ini");  // found without regard to case
    EXPECT_EQ(p.s.table.tool_table_path, p.D + "tools.TTL");
    // The option lists the maximum first, so 1, 2, 3 is the minimum; the file's (1,2,3,4,5,6)
    // would have given 4, 5, 6.
    EXPECT_EQ(p.s.dmf.block_min, (Array3{1, 2, 3}));
    EXPECT_EQ(p.s.dmf.block_max, (Array3{10, 20, 30}));
    EXPECT_EQ(p.s.define.control_point, (Array3{7, 8, 9}));
    EXPECT_DOUBLE_EQ(p.s.define.work_pitch, 0.5);
    EXPECT_DOUBLE_EQ(p.s.define.move_pitch, 0.25);
    EXPECT_EQ(p.s.save.window_rect.x, 11);
    // The option's order is x, y, width, height, so the height is its fourth number, 14; the file
    // says 3.
    EXPECT_EQ(p.s.save.window_rect.height, 14);
    EXPECT_FLOAT_EQ(p.s.define.offset_value, 0.75f);
    EXPECT_EQ(p.s.define.difference_area, -1);
    EXPECT_DOUBLE_EQ(p.s.define.difference_margin, 0.2);
}
