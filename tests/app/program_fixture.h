// The program in a private folder, the one fixture the shell's tests start it from: the folder,
// the platform, the subsystems and the App, started with a command line once the deriving
// fixture has written its files.
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "app/shell/app.h"
#include "core/lang.h"
#include "platform/headless/headless.h"
#include "test_util.h"

// `Core` is the subsystems (CoreSubsystems or a test's override of a call), `Platform` the
// headless platform or a test's variant of it. Japanese texts unless a test switches.
template <class Core, class Platform = HeadlessPlatform>
struct ProgramFixture {
    TempDir dir;
    Platform platform;
    Core core;
    std::unique_ptr<App> app;

    ProgramFixture() { ui_set_english(false); }

    // `text` with every "$D/" replaced by the private folder.
    std::string expand(const std::string& text) const
    {
        std::string out = text;
        for (size_t at = out.find("$D/"); at != std::string::npos; at = out.find("$D/", at + 1))
            out.replace(at, 3, dir.dir());
        return out;
    }

    // Starts the App with `args` ("$D/" expanded) in `folder`, its current and program folder
    // (the private folder when empty).
    void start(const std::vector<std::string>& args, int32_t force_batch = 0, const std::string& folder = "")
    {
        AppStart s;
        for (const std::string& a : args) s.args.push_back(expand(a));
        s.current_dir = folder.empty() ? dir.dir() : folder;
        s.program_dir = s.current_dir;
        s.force_batch = force_batch;
        app = std::make_unique<App>(platform, core, s);
    }

    int run() { return app_winmain(*app); }
    std::string log() const { return read_file(dir.file("velmor.log")); }
};
