// What the program takes from the system: the description from os-release texts and the kernel
// release, the memory figures from meminfo texts in 64 bits, and the tests of the version that
// the program makes, as they come out on this platform through its own start-up.
#include <gtest/gtest.h>

#include <sys/utsname.h>

#include <string>

#include "app/dialogs/file_dialogs.h"
#include "app/base/sys_info.h"
#include "tests/app/app_program.h"

// The wanted text is the value of PRETTY_NAME, unquoted and unescaped, then one blank and the
// kernel release. If either part is missing, its blank goes too: a text without a release gives
// "Name", not "Name ".
TEST(SysInfo, DescriptionFromOsReleaseAndTheKernelRelease)
{
    struct Case {
        const char* name;
        std::string os_release, kernel, want;
    };
    // An os-release text that lacks PRETTY_NAME falls back to "Linux", giving "Linux 4", while an
    // empty text adds no name and leaves the bare release "5.10". The newline at the end of a
    // release is cut, so "2\n" ends as "2".
    const Case cases[] = {
        {"double quotes", "NAME=\"Debian GNU/Linux\"\nPRETTY_NAME=\"Debian GNU/Linux 12 (bookworm)\"\nID=debian\n",
         "6.1.0-18-amd64", "Debian GNU/Linux 12 (bookworm) 6.1.0-18-amd64"},
        {"single quotes", "PRETTY_NAME='Fedora Linux 40'\n", "6.8.5", "Fedora Linux 40 6.8.5"},
        {"bare", "PRETTY_NAME=Alpine\n", "6.6.1", "Alpine 6.6.1"},
        {"escapes in double quotes", "PRETTY_NAME=\"A \\\"quoted\\\" \\\\ name\"\n", "1", "A \"quoted\" \\ name 1"},
        {"blanks and CR LF", "  PRETTY_NAME=\"Name\"  \r\n", "2\n", "Name 2"},
        {"the first PRETTY_NAME", "PRETTY_NAME=One\nPRETTY_NAME=Two\n", "3", "One 3"},
        {"no PRETTY_NAME", "NAME=Something\n", "4", "Linux 4"},
        {"no os-release", "", "5.10", "5.10"},
        {"no release", "PRETTY_NAME=Name\n", "", "Name"},
    };
    for (const Case& c : cases) EXPECT_EQ(sys_os_text(c.os_release, c.kernel), c.want) << c.name;
}

TEST(SysInfo, MemoryFiguresInKilobytesIn64Bits)
{
    struct Case {
        const char* name;
        std::string meminfo, status;
        uint64_t space;
        MemoryStatus want;
    };
    // The page file figures are sums of memory and swap: 16777216 + 2097152 = 18874368 in total
    // and 8388608 + 1048576 = 9437184 available. MemAvailable is preferred to MemFree, which is
    // used when the first is absent.
    const std::string m16 = "MemTotal:       16777216 kB\nMemFree:         1048576 kB\nMemAvailable:    8388608 kB\n"
                            "SwapTotal:       2097152 kB\nSwapFree:        1048576 kB\n";
    // The available address space is the space less VmSize: 137438953472 - 123456 = 137438830016.
    // When VmSize is the larger, 5000000 against 4194304, the result is held at 0, since an
    // unsigned difference would wrap. The figure 4294967297 is one above 2 to the 32nd, so a cut
    // to 32 bits would turn it into 1.
    const Case cases[] = {
        {"16 GB", m16, "Name:\tvelmor\nVmSize:\t  123456 kB\n", 137438953472ull,
         {16777216, 8388608, 18874368, 9437184, 137438953472ull, 137438830016ull}},
        {"5 TB and a 32-bit address space", "MemTotal: 5368709120 kB\nMemAvailable: 4294967297 kB\n", "VmSize: 5000000 kB\n",
         4194304, {5368709120ull, 4294967297ull, 5368709120ull, 4294967297ull, 4194304, 0}},
        {"MemFree without MemAvailable", "MemTotal: 1000 kB\nMemFree: 300 kB\n", "", 100, {1000, 300, 1000, 300, 100, 100}},
        {"a key that only begins alike", "MemTotalX: 5 kB\nMemTotal: 7 kB\n", "", 0, {7, 0, 7, 0, 0, 0}},
        {"nothing readable", "", "", 0, {}},
    };
    for (const Case& c : cases) {
        const MemoryStatus m = sys_memory_from_text(c.meminfo, c.status, c.space);
        EXPECT_EQ(m.total_physical, c.want.total_physical) << c.name;
        EXPECT_EQ(m.available_physical, c.want.available_physical) << c.name;
        EXPECT_EQ(m.total_page_file, c.want.total_page_file) << c.name;
        EXPECT_EQ(m.available_page_file, c.want.available_page_file) << c.name;
        EXPECT_EQ(m.total_virtual, c.want.total_virtual) << c.name;
        EXPECT_EQ(m.available_virtual, c.want.available_virtual) << c.name;
    }
}

// The program's own start-up: the newest version code, the description of this machine, and
// each test of the version as this platform answers it.
TEST(SysInfo, TheTestsOfTheVersionAsThisPlatformAnswersThem)
{
    Program p({"$D/job.nc"}, "[OUTPUTdata]\nTarget_LOGdir=$D/\n");
    // The dropped name below is JOB.NC while the file on disk is job.nc, so a lookup of the real
    // file would show as a change of case.
    write_file(p.dir.file("job.nc"), "G0X0\n");
    utsname u{};
    ASSERT_EQ(uname(&u), 0);
    std::string dropped_as, nc_dialog_first_filter;
    // The hook runs inside p.run() and writes to locals by reference, so these are declared before
    // it and read after the run.
    p.core.after_steps = [&](App& a) {
        // A name dropped in another case than the file's keeps its spelling.
        a.platform.send(msg_drop({p.dir.file("JOB.NC")}));
        dropped_as = a.nc.nc_path;
        std::string folder = p.dir.dir(), pattern = "*.TAP";
        // The answer has to be queued before the dialog opens, because the dialog takes it during
        // the call.
        p.platform.file_answers.push_back({true, "", 1});
        dlg_open_nc_file(a, folder, pattern);
        // The check keeps back() off an empty list; without a dialog the string stays empty and
        // the filter test below fails plainly.
        if (!p.platform.file_dialogs.empty()) nc_dialog_first_filter = p.platform.file_dialogs.back().request.filters.front().patterns;
        app_request_exit(a);
    };
    p.run();
    const App& a = *p.app;
    EXPECT_EQ(a.state.os_version_code, 75);
    EXPECT_EQ(a.state.os_build, 0);
    // The release is searched for inside the description, since the distribution's name, which
    // differs by machine, may stand before it.
    EXPECT_NE(a.state.os_description.find(u.release), std::string::npos) << a.state.os_description;
    EXPECT_EQ(a.state.os_service_pack, "     ");
    EXPECT_EQ(a.state.processor_count, sys_processor_count());
    EXPECT_EQ(a.state.vista_class, 1);
    EXPECT_EQ(nc_dialog_first_filter, "*.TAP") << "the user's pattern leads the filters";
    EXPECT_EQ(a.state.pump_during_work, 1);
    EXPECT_EQ(a.state.frame_correction_a, 0);
    EXPECT_EQ(a.state.frame_correction_b, 0);
    EXPECT_EQ(a.settings.mouse.move_on_rbutton_down, 0) << "MOVE SWITCH RBUTTONCLICK";
    EXPECT_EQ(dropped_as, p.dir.file("JOB.NC")) << "no long-name expansion";
}

TEST(SysInfo, OtherWindowsAreThisProgramsOwn)
{
    HeadlessPlatform platform;
    EXPECT_EQ(sys_list_other_windows(platform), 0);
    platform.other_windows = 2;
    EXPECT_EQ(sys_list_other_windows(platform), 2);
    // A created progress window counts as one more, so the two set above become three.
    platform.progress.create(0, 0);
    EXPECT_EQ(sys_list_other_windows(platform), 3);
}
