// Messages of the settings and helper code: topmost boxes through the window, or log lines in
// batch mode.
#include <gtest/gtest.h>

#include "app/base/message_host.h"
#include "platform/headless/headless.h"
#include "test_util.h"

namespace {

// With batch at 0 each call must become one recorded box and leave no log text, and the button
// pressed decides what a question returns.
TEST(MessageHost, BoxesAndQuestionsGoToTheWindowOutsideBatchMode)
{
    TempDir dir;
    HeadlessPlatform platform;
    int32_t batch = 0;
    LogState log;
    std::string log_dir = dir.path;
    AppMessageHost host(platform, batch, log, log_dir);

    host.message_box("Write protect", "/d/out.txt");
    // One answer per question, in the order asked: Yes gives true, then No gives false.
    platform.answers = {BoxYes, BoxNo};
    EXPECT_TRUE(host.question_yes_no("Detail Display?", "Skip Displaying"));
    EXPECT_FALSE(host.question_yes_no("Detail Display?", "Skip Displaying"));

    ASSERT_EQ(platform.boxes.size(), 3u);
    EXPECT_EQ(platform.boxes[0].text, "Write protect");
    EXPECT_EQ(platform.boxes[0].caption, "/d/out.txt");
    EXPECT_EQ(platform.boxes[0].buttons, BoxButtons::Ok);
    EXPECT_EQ(platform.boxes[1].buttons, BoxButtons::YesNo);
    EXPECT_EQ(platform.boxes[1].icon, BoxIcon::Question);
    EXPECT_TRUE(read_file(dir.file("velmor.log")).empty());
}

TEST(MessageHost, BatchModeWritesTheLogAndAnswersNo)
{
    TempDir dir;
    HeadlessPlatform platform;
    platform.answers = {BoxYes};  // must not be asked
    int32_t batch = 1;
    LogState log;
    std::string log_dir = dir.path;
    AppMessageHost host(platform, batch, log, log_dir);

    host.message_box("Memory over! Try again!", "Work Size");
    // The queued Yes would make this true if the question reached the platform, so false shows
    // that batch mode decided by itself.
    EXPECT_FALSE(host.question_yes_no("Detail Display?", "Skip Displaying"));
    EXPECT_TRUE(platform.boxes.empty());
    EXPECT_EQ(log.file, nullptr) << "a log the host opened is closed again";

    // A log entry that a run holds open receives the message on its own line.
    txt_log_open(log, log_dir);
    txt_log_write(log, "run");
    host.message_box("Write protect", "/d/out.txt");
    // The message joined the open "run" entry after " - "; this newline ends that entry, and
    // without it the loop below would find only two lines.
    txt_log_append(log, "\n");
    txt_log_close(log);

    const std::string text = read_file(dir.file("velmor.log"));
    std::vector<std::string> lines;
    size_t from = 0;
    // Only text closed by a newline counts as a line; a remainder after the last newline is
    // dropped.
    for (size_t nl; (nl = text.find('\n', from)) != std::string::npos; from = nl + 1)
        lines.push_back(text.substr(from, nl - from));
    ASSERT_EQ(lines.size(), 3u) << text;
    // Drops everything up to and including the first separator, so only the message is compared; a
    // line without one is returned whole.
    auto body = [](const std::string& line) {
        const std::string colon = "\xEF\xBC\x9A";
        size_t at = line.find(colon);
        return at == std::string::npos ? line : line.substr(at + colon.size());
    };
    // The log puts the caption before the text, the reverse of the argument order of message_box.
    EXPECT_EQ(body(lines[0]), "Work Size: Memory over! Try again!");
    EXPECT_EQ(body(lines[1]), "Skip Displaying: Detail Display? -> No");
    EXPECT_EQ(body(lines[2]), "run - /d/out.txt: Write protect");
}

}  // namespace
