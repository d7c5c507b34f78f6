// The command table: its identifiers are unique, and no file of the program's folders writes one
// of them as a number outside the table.
#include <gtest/gtest.h>

#include <cctype>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "core/command_ids.h"

namespace {

struct Row {
    const char* name;
    uint32_t id;
};

// Each entry of commands.def expands to one row: #name turns the identifier into a string for
// failure messages, and the variadic part swallows whatever arguments follow the id.
constexpr Row kRows[] = {
#define VELMOR_COMMAND(name, id, ...) {#name, id},
#include "core/commands.def"
};

TEST(CommandTable, IdentifiersAreUniqueAndNamed)
{
    std::set<uint32_t> ids;
    for (const Row& r : kRows) {
        // insert returns false in second when the id is already in the set, so the failure names
        // the later of two rows that share an id.
        EXPECT_TRUE(ids.insert(r.id).second) << r.name << " repeats " << r.id;
        EXPECT_GT(r.id, 0u) << r.name;
        EXPECT_LE(r.id, 0xFFFFu) << r.name << ": a command travels in the low word";
    }
}

// The five-digit numbers of `text` that are command identifiers, as "line: number".
std::vector<std::string> id_literals(const std::string& text, const std::set<uint32_t>& ids)
{
    std::vector<std::string> out;
    int line = 1;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\n') ++line;
        // The cast matters because isdigit is undefined for negative values, which a plain char
        // can give for bytes above 0x7F.
        if (!std::isdigit(static_cast<unsigned char>(text[i]))) continue;
        // A dot counts only in front of the number, so 1.32771 is skipped while 32771 at the end
        // of a sentence is still found.
        const bool word_before =
            i > 0 && (std::isalnum(static_cast<unsigned char>(text[i - 1])) || text[i - 1] == '_' || text[i - 1] == '.');
        size_t end = i;
        while (end < text.size() && std::isdigit(static_cast<unsigned char>(text[end]))) ++end;
        const bool word_after = end < text.size() && (std::isalnum(static_cast<unsigned char>(text[end])) || text[end] == '_');
        // The length test runs before stoul, so a very long run of digits is never converted and
        // cannot throw out_of_range.
        if (!word_before && !word_after && end - i == 5 && ids.count(uint32_t(std::stoul(text.substr(i, 5)))))
            out.push_back(std::to_string(line) + ": " + text.substr(i, 5));
        // The loop's ++i then lands on the first character after the run, so a newline there is
        // still counted.
        i = end - 1;
    }
    return out;
}

TEST(CommandTable, ScannerFindsIdentifiersAsWholeNumbersOnly)
{
    const std::set<uint32_t> ids{32771, 32931};
    const std::string text = "a = 32771;\n// command 32931\nx32771 327710 32771u 1.32771 132931\n";
    // "32771u" ends in a letter and "1.32771" is the fraction of a number: neither is whole.
    EXPECT_EQ(id_literals(text, ids), (std::vector<std::string>{"1: 32771", "2: 32931"}));
}

TEST(CommandTable, NoIdentifierIsWrittenAsANumberOutsideTheTable)
{
    std::set<uint32_t> ids;
    // Smaller ids are left out because id_literals matches runs of exactly five digits.
    for (const Row& r : kRows)
        if (r.id >= 10000) ids.insert(r.id);
    // With no ids to look for, the scan below would pass without checking anything.
    ASSERT_FALSE(ids.empty());
    const std::filesystem::path root = VELMOR_SOURCE_DIR;
    const std::filesystem::path table = root / "core" / "commands.def";
    ASSERT_TRUE(std::filesystem::is_regular_file(table));
    size_t files = 0;
    for (const char* folder : {"app", "core", "resources", "tools"}) {
        for (const auto& e : std::filesystem::recursive_directory_iterator(root / folder)) {
            if (!e.is_regular_file() || e.path() == table) continue;
            std::ifstream in(e.path(), std::ios::binary);
            std::ostringstream text;
            text << in.rdbuf();
            ++files;
            for (const std::string& hit : id_literals(text.str(), ids))
                ADD_FAILURE() << e.path().lexically_relative(root).string() << ":" << hit;
        }
    }
    // Guards against a pass that comes from walking nearly empty folders.
    EXPECT_GT(files, 100u);
}

}  // namespace
