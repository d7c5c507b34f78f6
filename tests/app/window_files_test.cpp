// Files written from the window's save dialogs, on the headless platform with the program's own
// composition: a name typed without an extension takes its filter's (the picture, the traced
// path and its proposed name), and the work dialog lists a compressed work the program saved.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>

#include "view_input.h"

namespace {

const std::vector<std::string> kBox = {"-D(100,80,30,0,0,0)"};

// True when `name` matches one of the ";"-separated "*.EXT" patterns, letters of any case.
bool matches(const std::string& name, const std::string& patterns)
{
    auto upper = [](std::string s) {
        for (char& c : s) c = char(c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c);
        return s;
    };
    const std::string n = upper(name);
    size_t from = 0;
    while (from <= patterns.size()) {
        const size_t semi = std::min(patterns.find(';', from), patterns.size());
        const std::string ext = upper(patterns.substr(from + 1, semi - from - 1));  // after the '*'
        if (!ext.empty() && n.size() >= ext.size() && n.compare(n.size() - ext.size(), ext.size(), ext) == 0)
            return true;
        from = semi + 1;
    }
    return false;
}

// A brush stroke of two points, so that the trace list holds records.
void brush_stroke(HeadlessPlatform& p)
{
    ViewInput in{p};
    p.popup_choices.push_back(255);
    in.right_down(420, 310);
    in.right_up(420, 310);
    in.left_down(380, 300);
    in.move(420, 300);
    in.left_up(420, 300);
}

}  // namespace

TEST(WindowFiles, NamesTakeTheirFilterAndTheWorkDialogListsWhatWasSaved)
{
    struct Case {
        const char* name;
        std::function<void(PanelProgram&, App&)> act;
        const char* written;  // the file that must be there afterwards
        const char* absent;   // one that must not
        std::function<void(PanelProgram&, const std::string&)> check;
    };
    const Case cases[] = {
        {"a picture named without an extension",
         [](PanelProgram& p, App& a) {
             p.platform.file_answers.push_back({false, p.dir.file("view"), 1});
             a.platform.send_command(32889);
         },
         "view.png", "view",
         [](PanelProgram&, const std::string& path) { EXPECT_EQ(read_file(path).substr(1, 3), "PNG"); }},
        {"a picture named with its extension",
         [](PanelProgram& p, App& a) {
             p.platform.file_answers.push_back({false, p.dir.file("shot.PNG"), 1});
             a.platform.send_command(32889);
         },
         "shot.PNG", "shot.PNG.png", nullptr},
        {"the traced path under its proposed name",
         [](PanelProgram& p, App& a) {
             brush_stroke(p.platform);
             p.platform.file_answers.push_back({false, p.dir.file(a.state.trace_nc_name), 1});
             a.platform.send_command(32793);
             EXPECT_EQ(p.platform.file_dialogs.back().request.file_name, "velmor");
         },
         "velmor.nc", "velmor",
         [](PanelProgram&, const std::string& path) { EXPECT_EQ(read_file(path).rfind("%\nG92X0Y0Z", 0), 0u); }},
        {"the traced path with an extension of the user's",
         [](PanelProgram& p, App& a) {
             brush_stroke(p.platform);
             p.platform.file_answers.push_back({false, p.dir.file("path.tap"), 1});
             a.platform.send_command(32793);
         },
         "path.tap", "path.tap.nc", nullptr},
        {"a compressed work is listed and loads again",
         [](PanelProgram& p, App& a) {
             p.platform.file_answers.push_back({false, p.dir.file("kept.DMFZ"), 1});
             a.platform.send_command(32786);
             p.platform.file_answers.push_back({false, p.dir.file("kept.DMFZ"), 3});
             a.platform.send_command(32784);
             const FileDialogRequest& load = p.platform.file_dialogs.back().request;
             ASSERT_EQ(load.initial_filter, 3);
             EXPECT_TRUE(matches("kept.DMFZ", load.filters[2].patterns)) << load.filters[2].description;
             EXPECT_TRUE(matches("kept.dmfz", load.filters[0].patterns)) << load.filters[0].description;
             EXPECT_EQ(a.state.work_file_path, p.dir.file("kept.DMFZ"));
         },
         "kept.DMFZ", "kept.DMFZ.dmf", nullptr},
    };
    for (const Case& c : cases) {
        PanelProgram p(kBox, true);
        bool ran = false;
        p.core.after_steps = [&](App& a) {
            ran = true;
            c.act(p, a);
        };
        p.run();
        EXPECT_TRUE(ran) << c.name;
        EXPECT_TRUE(p.platform.boxes.empty()) << c.name << ": " << p.platform.boxes.back().text;
        EXPECT_FALSE(std::filesystem::exists(p.dir.file(c.absent))) << c.name;
        const bool written = std::filesystem::exists(p.dir.file(c.written));
        EXPECT_TRUE(written) << c.name;
        if (written && c.check) c.check(p, p.dir.file(c.written));
    }
}
