// Subcommands of velmor-inspect. Each takes the whole argument vector (argv[1] is its name) and
// returns the process exit code: 0 on success, 1 when the input could not be read, 2 for a
// usage error.
#pragma once
#include <cstdio>
#include <string_view>

#include "core/host.h"

// A message box as a line on standard output: "caption: text".
struct PrintingMessageHost : MessageHost {
    void message_box(std::string_view text, std::string_view caption) override
    {
        std::printf("%.*s: %.*s\n", int(caption.size()), caption.data(), int(text.size()), text.data());
    }
};

int inspect_blocks(int argc, char** argv);
int inspect_settings(int argc, char** argv);
int inspect_work(int argc, char** argv);
int inspect_ctl(int argc, char** argv);
int inspect_cmdline(int argc, char** argv);
int inspect_ttl(int argc, char** argv);
int inspect_mtl(int argc, char** argv);
int inspect_ctc(int argc, char** argv);
int inspect_tool(int argc, char** argv);
int inspect_render(int argc, char** argv);
int inspect_nc(int argc, char** argv);
int inspect_check(int argc, char** argv);
int inspect_menu(int argc, char** argv);
int inspect_env(int argc, char** argv);
int inspect_sync(int argc, char** argv);
int inspect_plugins(int argc, char** argv);
int inspect_cutdata(int argc, char** argv);
