// The rooms of app/ against their table in docs/architecture.md: a file includes a header of
// another room only where the table lets its room include that room (or one of the three shell
// headers every room may include).
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

const fs::path kSource = VELMOR_SOURCE_DIR;

std::string read_text(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

std::vector<std::string> table_cells(const std::string& line)
{
    std::vector<std::string> cells;
    std::string cell;
    for (size_t i = 1; i < line.size(); ++i) {
        if (line[i] != '|') { cell += line[i]; continue; }
        const size_t a = cell.find_first_not_of(' '), b = cell.find_last_not_of(' ');
        cells.push_back(a == std::string::npos ? std::string() : cell.substr(a, b - a + 1));
        cell.clear();
    }
    return cells;
}

struct RoomTable {
    std::map<std::string, std::set<std::string>> may_include;  // room -> rooms; "*" every room
};

// The rooms table (| `app/base/` | `velmor_app_base` | what | may include |).
RoomTable read_room_table()
{
    RoomTable t;
    std::istringstream doc(read_text(kSource / "docs/architecture.md"));
    const std::regex room_row(R"(^\| `app/([a-z]+)/` \| `velmor_app_[a-z]+` \|)");
    std::string line;
    std::smatch m;
    while (std::getline(doc, line)) {
        if (std::regex_search(line, m, room_row)) {
            const std::vector<std::string> cells = table_cells(line);
            std::set<std::string>& rooms = t.may_include[m[1]];
            const std::string list = cells.size() >= 4 ? cells[3] : "";
            if (list == "every room") rooms.insert("*");
            else if (list != "none") {
                std::istringstream names(list);
                for (std::string name; std::getline(names, name, ',');)
                    rooms.insert(name.substr(name.find_first_not_of(' ')));
            }
        }
    }
    return t;
}

// Every include of another room's header in app/: (file, header, the header's room).
struct CrossInclude { std::string file, header, room; };

std::vector<CrossInclude> cross_includes(std::set<std::string>& rooms_on_disk)
{
    std::vector<CrossInclude> out;
    const std::regex include(R"(#include "(app/([a-z]+)/[a-z_]+\.h)\")");
    for (const fs::directory_entry& dir : fs::directory_iterator(kSource / "app")) {
        if (!dir.is_directory()) continue;
        const std::string room = dir.path().filename().string();
        rooms_on_disk.insert(room);
        for (const fs::directory_entry& f : fs::directory_iterator(dir.path())) {
            const std::string ext = f.path().extension().string();
            if (ext != ".h" && ext != ".cpp") continue;
            const std::string text = read_text(f.path());
            const std::string file = "app/" + room + "/" + f.path().filename().string();
            for (std::sregex_iterator i(text.begin(), text.end(), include), end; i != end; ++i)
                if ((*i)[2] != room) out.push_back({file, (*i)[1], (*i)[2]});
        }
    }
    return out;
}

// The shell's headers through which it hands itself down to every room.
const std::set<std::string> kShellInterface = {"app/shell/app.h", "app/shell/subsystems.h",
                                               "app/shell/command_handlers.h"};

}  // namespace

TEST(RoomIncludes, FollowTheTable)
{
    const RoomTable table = read_room_table();
    std::set<std::string> rooms_on_disk;
    const std::vector<CrossInclude> includes = cross_includes(rooms_on_disk);

    // Every folder of app/ is a room of the table, and every room of the table a folder.
    std::set<std::string> rooms_in_table;
    for (const auto& [room, may] : table.may_include) rooms_in_table.insert(room);
    EXPECT_EQ(rooms_on_disk, rooms_in_table);

    for (const CrossInclude& inc : includes) {
        const std::string room = inc.file.substr(4, inc.file.find('/', 4) - 4);
        if (kShellInterface.count(inc.header)) continue;
        const auto may = table.may_include.find(room);
        if (may != table.may_include.end() && (may->second.count("*") || may->second.count(inc.room))) continue;
        ADD_FAILURE() << inc.file << " includes " << inc.header << ": room " << room << " may not include room "
                      << inc.room;
    }
}
