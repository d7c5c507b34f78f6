// velmor-inspect menu [--mes FILE]: the main menu as the program builds it, in Japanese, or with
// a message file in English with the file's texts, then the command-menu window's title and
// labels and the tool window's labels.
#include <cstdio>
#include <string>
#include <string_view>

#include "app/shell/menus.h"
#include "resources/resources.h"
#include "tools/inspect.h"

namespace {

// Builds the main menu and the default labels, lets a message file replace their texts, and
// collects the listing in one string that is written at the end. The menu is walked depth first by
// recursion: a popup's own line comes before its entries, which carry a depth one higher.
void print_entries(const Menu& menu, int depth, std::string& out)
{
    for (const MenuItem& item : menu.items) {
        out += std::to_string(depth) + " ";
        if (item.separator) {
            out += "separator\n";
            continue;
        }
        out += item.is_popup() ? std::string("popup") : std::to_string(item.id);
        // After the depth and the id come the greyed and checked flags. A checked item 101 called
        // Open inside a top-level popup gives: 1 101 0 1 "Open".
        out += std::string(" ") + (item.greyed ? "1" : "0") + " " + (item.checked ? "1" : "0") + " \"" + item.text + "\"\n";
        if (item.is_popup()) print_entries(*item.popup, depth + 1, out);
    }
}

}  // namespace

int inspect_menu(int argc, char** argv)
{
    std::string mes;
    for (int i = 2; i < argc; ++i) {
        const std::string_view a = argv[i];
        if (a == "--mes" && i + 1 < argc) {
            mes = argv[++i];
        } else {
            std::fputs("usage: velmor-inspect menu [--mes FILE]\n", stderr);
            return 2;
        }
    }
    // The file name alone selects English, so an empty FILE argument acts as if the option were
    // absent.
    const bool english = !mes.empty();
    MesFile file;
    if (english && !app_mes_read(file, mes)) {
        std::fprintf(stderr, "velmor-inspect: cannot read %s\n", mes.c_str());
        return 1;
    }
    Menu menu;
    menu_build(menu, res_main_menu(), english);
    CompanionLabels labels = app_default_labels(english);
    // Works on the menu and labels in place, so both must be built before it and printed after it.
    const int taken = english ? app_mes_translate(file, menu, labels) : 0;

    std::string out;
    print_entries(menu, 0, out);
    if (english) out += "texts " + std::to_string(taken) + "\n";
    out += "title \"" + labels.command_menu_title + "\"\n";
    // Command labels are numbered from 1 in the listing, tool labels below from 0.
    for (size_t k = 0; k < labels.command_menu_labels.size(); ++k)
        out += "label " + std::to_string(k + 1) + " \"" + labels.command_menu_labels[k] + "\"\n";
    for (size_t k = 0; k < labels.tool_info_labels.size(); ++k)
        out += "tool " + std::to_string(k) + " \"" + labels.tool_info_labels[k] + "\"\n";
    std::fwrite(out.data(), 1, out.size(), stdout);
    return std::ferror(stdout) ? 1 : 0;
}
