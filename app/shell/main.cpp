// velmor: the NC verifier. On the display it runs in its main window; in batch mode (VELMOR_BATCH
// set to anything but "0", or a command line that asks for it) it runs unattended on the
// platform without a display, its messages in the log and its result in the exit code.
#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "app/shell/app.h"
#include "app/shell/core_subsystems.h"
#include "platform/headless/headless.h"
#include "platform/paths.h"
#include "platform/qt/qt_platform.h"
#include "platform/termination.h"

namespace {

AppStart launch_start(int argc, char** argv, int32_t batch)
{
    AppStart start;
    for (int i = 1; i < argc; ++i) start.args.emplace_back(argv[i]);
    start.current_dir = path_current_dir();
    start.program_dir = path_program_dir();
    start.force_batch = batch;
    return start;
}

}  // namespace

int main(int argc, char** argv)
{
    // A file that passes the file-size limit is a failed write, reported like a full disk,
    // instead of the end of the process.
    std::signal(SIGXFSZ, SIG_IGN);
    // SIGTERM, SIGINT and SIGHUP end a running run as the operator's stop and the program as
    // Exit does, so that its reports are finished and its shared blocks removed.
    term_install_handlers();

    std::vector<std::string> args(argv + std::min(argc, 1), argv + argc);
    const int32_t batch = app_batch_requested(std::getenv("VELMOR_BATCH"), args);
    CoreSubsystems subsystems;
    if (batch) {
        HeadlessPlatform platform;
        auto app = std::make_unique<App>(platform, subsystems, launch_start(argc, argv, batch));
        return app_winmain(*app);
    }
    // The toolkit takes its own options out of argv first.
    QtPlatform platform(argc, argv);
    auto app = std::make_unique<App>(platform, subsystems, launch_start(argc, argv, batch));
    return app_winmain(*app);
}
