// Paths, output files and the log: joining, the search order, output files and their checked
// writes, the log, double-byte characters and long names.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>

#include "core/lang.h"
#include "core/textio.h"
#include "tests/test_util.h"

TEST(TextIo, PathJoin)
{
    struct Case { const char* folder; const char* name; const char* want; };
    const Case cases[] = {
        {"/data", "a.ttl", "/data/a.ttl"},
        {"/data/", "a.ttl", "/data/a.ttl"},
        {"C:\\data\\", "a.ttl", "C:\\data\\a.ttl"},
        {"", "a.ttl", "a.ttl"},
    };
    for (const Case& c : cases) EXPECT_EQ(txt_path_join(c.folder, c.name), c.want) << c.folder;
}

TEST(TextIo, ResolveFileSearchOrder)
{
    TempDir root;
    AppPaths paths;
    paths.currentDir = root.dir() + "cwd/";
    paths.programDir = root.dir() + "prog/";
    std::string folder = root.dir() + "tables";
    write_file(paths.programDir + "only_prog.ttl", "x");
    write_file(paths.currentDir + "in_cwd.ttl", "x");
    write_file(folder + "/IN_FOLDER.TTL", "x");
    write_file(paths.currentDir + "in_folder.ttl", "x");  // the folder comes first

    EXPECT_EQ(txt_resolve_file(paths, folder, "in_folder.ttl"), folder + "/IN_FOLDER.TTL");
    // txt_resolve_file searches the current folder by the path it was given, not the process's.
    EXPECT_EQ(txt_resolve_file(paths, folder, "in_cwd.ttl"), paths.currentDir + "in_cwd.ttl");
    EXPECT_EQ(txt_resolve_file(paths, folder, "only_prog.ttl"), paths.programDir + "only_prog.ttl");
    EXPECT_EQ(txt_resolve_file(paths, folder, "missing.ttl"), paths.programDir + "missing.ttl");
    // A name with a separator is made absolute and not tested.
    EXPECT_EQ(txt_resolve_file(paths, folder, "/abs\\missing.ttl"), "/abs/missing.ttl");
}

TEST(TextIo, OutputFileCreatesOneMissingFolder)
{
    TempDir root;
    RecordingMessageHost host;
    std::string folder = root.dir() + "reports";
    FILE* f = txt_open_output_file(false, folder + "/r.txt", folder, &host);
    ASSERT_NE(f, nullptr);
    std::fclose(f);
    EXPECT_TRUE(host.boxes.empty());

    std::string deep = root.dir() + "missing/child";
    EXPECT_EQ(txt_open_output_file(true, deep + "/r.txt", deep, &host), nullptr);
    ASSERT_EQ(host.boxes.size(), 1u);
    EXPECT_EQ(host.boxes[0].caption, deep + "/r.txt");
    ui_set_english(true);
    EXPECT_EQ(txt_open_output_file(true, deep + "/r.txt", deep, &host), nullptr);
    ui_set_english(false);
    EXPECT_EQ(host.boxes[0].text, "書き込み保護されています");
    EXPECT_EQ(host.boxes[1].text, "Write protect");
    EXPECT_EQ(txt_open_output_file(true, deep + "/r.txt", deep, nullptr), nullptr);  // no box without warn
    EXPECT_EQ(host.boxes.size(), 2u);
}

// An output file is written only as a regular file: anything else in its place is refused and
// left as it was, without blocking; a regular file is emptied or appended to.
TEST(TextIo, OutputFileIsARegularFileOnly)
{
    enum Kind { None, Regular, Link, DanglingLink, Fifo, Folder };
    struct Case {
        const char* name;
        Kind kind;
        bool append;
        bool opens;
        const char* after;  // the file's text after "new" was written, for the cases that open
    };
    const Case cases[] = {
        {"missing", None, false, true, "new"},
        {"regular, rewritten", Regular, false, true, "new"},
        {"regular, appended", Regular, true, true, "old\nnew"},
        {"link to a file", Link, false, false, nullptr},
        {"link to a file, appending", Link, true, false, nullptr},
        {"link to nothing", DanglingLink, false, false, nullptr},
        {"FIFO", Fifo, false, false, nullptr},
        {"folder", Folder, true, false, nullptr},
    };
    for (const Case& c : cases) {
        TempDir dir, outside;
        const std::string path = dir.file("report.txt"), target = outside.file("target.txt");
        write_file(target, "old\n");
        switch (c.kind) {
        case None: break;
        case Regular: write_file(path, "old\n"); break;
        case Link: std::filesystem::create_symlink(target, path); break;
        case DanglingLink: std::filesystem::create_symlink(outside.file("none.txt"), path); break;
        case Fifo: ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0); break;
        case Folder: std::filesystem::create_directory(path); break;
        }
        RecordingMessageHost host;
        FILE* f = txt_open_output_file(c.append, path, "", &host);
        EXPECT_EQ(f != nullptr, c.opens) << c.name;
        if (f) {
            EXPECT_TRUE(txt_write_output(f, "new")) << c.name;
            EXPECT_TRUE(txt_close_output_file(f)) << c.name;
            EXPECT_EQ(f, nullptr);
            EXPECT_EQ(read_file(path), c.after) << c.name;
            EXPECT_TRUE(host.boxes.empty()) << c.name;
        } else {
            ASSERT_EQ(host.boxes.size(), 1u) << c.name;
            EXPECT_EQ(host.boxes[0].caption, path) << c.name;
        }
        EXPECT_EQ(read_file(target), "old\n") << c.name;
        EXPECT_FALSE(std::filesystem::exists(outside.file("none.txt"))) << c.name;
    }
}

// A write that does not reach the disk is found: at once when it fails, at the close when the
// buffer cannot be flushed; a failed stream stays failed.
TEST(TextIo, OutputWritesAndCloseAreChecked)
{
    FILE* full = std::fopen("/dev/full", "w");
    ASSERT_NE(full, nullptr);
    EXPECT_TRUE(txt_write_output(full, "buffered")) << "the buffer takes it";
    EXPECT_FALSE(txt_close_output_file(full)) << "the flush at the close fails";
    EXPECT_EQ(full, nullptr);

    full = std::fopen("/dev/full", "w");
    ASSERT_NE(full, nullptr);
    std::setvbuf(full, nullptr, _IONBF, 0);
    EXPECT_FALSE(txt_write_output(full, "unbuffered"));
    EXPECT_FALSE(txt_write_output(full, "")) << "a failed stream stays failed";
    EXPECT_FALSE(txt_close_output_file(full));
    FILE* none = nullptr;
    EXPECT_FALSE(txt_write_output(none, "x"));
    EXPECT_TRUE(txt_close_output_file(none));
}

TEST(TextIo, LogAppendsTimeStampedEntries)
{
    std::tm t{};
    t.tm_year = 2024 - 1900;
    t.tm_mon = 2;
    t.tm_mday = 2;
    t.tm_hour = 9;
    t.tm_min = 5;
    t.tm_sec = 3;
    EXPECT_EQ(txt_log_head(t, "/nc/a.nc"), "2024/03/02 09:05:03\xEF\xBC\x9A/nc/a.nc");

    TempDir root;
    LogState log;
    for (int i = 0; i < 2; ++i) {
        txt_log_open(log, root.path);
        txt_log_write(log, "job.nc");
        txt_log_append(log, " - The NC data does not exist.\n");
        txt_log_close(log);
    }
    EXPECT_EQ(log.logPath, root.file("velmor.log"));
    std::string text = read_file(root.file("velmor.log"));
    EXPECT_EQ(text.size(), 2 * std::string("2024/03/02 09:05:03：job.nc - The NC data does not exist.\n").size());
    EXPECT_NE(text.find("：job.nc - The NC data does not exist.\n"), std::string::npos);
}

TEST(TextIo, LogThatDoesNotOpenWritesNothing)
{
    LogState log;
    txt_log_open(log, "/proc/no/such/folder");
    EXPECT_EQ(log.file, nullptr);
    txt_log_write(log, "x");  // no crash, nothing written
    txt_log_append(log, "y\n");
    txt_log_close(log);
}

TEST(TextIo, LastCharacterNeverInsideADoubleByteCharacter)
{
    // ソ in CP932 is 0x83 0x5C: its trail byte is a backslash.
    EXPECT_EQ(txt_strrchr_dbcs("C:\\\x83\x5C", '\\'), 2u);
    EXPECT_EQ(txt_strrchr_dbcs("\x83\x5C", '\\'), std::string::npos);
    // In UTF-8, あ (E3 81 82) holds CP932 lead bytes; the '/' behind it must still be found.
    EXPECT_EQ(txt_strrchr_dbcs("/a/\xE3\x81\x82/b", '/'), 6u);
    EXPECT_EQ(txt_strrchr_dbcs("plain", '/'), std::string::npos);
}

TEST(TextIo, LongPathNameAndShortcuts)
{
    TempDir root;
    write_file(root.file("Job File.NC"), "G0X0\n");
    std::string out;
    EXPECT_EQ(txt_long_path_name(root.file("job file.nc"), out, 256), 1);
    EXPECT_EQ(out, root.file("Job File.NC"));
    EXPECT_EQ(txt_long_path_name(root.file("none.nc"), out, 256), 0);
    EXPECT_EQ(txt_long_path_name(root.file("Job File.NC"), out, 4), 0);  // does not fit

    std::filesystem::create_symlink("Job File.NC", root.file("link.nc"));
    std::string path = root.file("link.nc");
    EXPECT_TRUE(cfg_resolve_shortcut(path));
    EXPECT_EQ(path, root.file("Job File.NC"));
    EXPECT_FALSE(cfg_resolve_shortcut(path));
}
