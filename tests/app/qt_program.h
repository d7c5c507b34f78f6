// The program in its window on the real toolkit (offscreen), for the window's tests: a folder
// with the samples and the window at a known place, the start-up of the App, the steps of the
// command line followed by a test's script on a timer, and the pixels of the window surface.
#pragma once
#include <QTimer>

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/shell/app.h"
#include "app/shell/core_subsystems.h"
#include "test_util.h"

inline int g_argc = 1;
inline char g_name[] = "app_qt_tests";
inline char* g_argv[] = {g_name, nullptr};

inline const std::string kQtSampleDir = std::string(VELMOR_TEST_DATA) + "/../../samples/";

// The samples with ball_finish.nc given an M00 after its line 19 (ball_m00.nc), English texts,
// and the window at 40, 40, `wide` x 640 pixels.
inline void copy_samples_for_window(const TempDir& dir, int wide = 900)
{
    for (const auto& e : std::filesystem::directory_iterator(kQtSampleDir))
        if (e.is_regular_file()) std::filesystem::copy_file(e.path(), dir.file(e.path().filename().string()));
    std::string text = read_file(dir.file("ball_finish.nc"));
    size_t at = 0;
    for (int line = 0; line < 19; ++line) at = text.find('\n', at) + 1;
    text.insert(at, "M00\n");
    write_file(dir.file("ball_m00.nc"), text);
    // The window at a known place and size.
    std::string ini = read_file(dir.file("velmor.ini"));
    const std::string save = "[Save]\nDISPLAY=0";
    ini.replace(ini.find(save), save.size(), "[Save]\nDISPLAY=1");
    for (const char* key : {"X=-1", "Y=-1", "HEIGHT=-1", "WIDE=-1"}) {
        const std::string k = key;
        const std::string value = k[0] == 'X' || k[0] == 'Y' ? "=40" : k[0] == 'H' ? "=640" : "=" + std::to_string(wide);
        ini.replace(ini.find(k), k.size(), k.substr(0, k.find('=')) + value);
    }
    // The log goes to the test's folder, not to the folder the test was started in.
    const std::string log = "Target_LOGdir=";
    ini.replace(ini.find(log), log.size(), log + dir.dir());
    write_file(dir.file("velmor.ini"), ini);
    write_file(dir.file("velmor.mes"), "");
}

inline AppStart start_in(const TempDir& dir, std::vector<std::string> args, int32_t batch)
{
    AppStart start;
    start.args = std::move(args);
    start.current_dir = dir.dir();
    start.program_dir = dir.dir();
    start.force_batch = batch;
    return start;
}

// The steps of the command line, then the test's: once at the start and, with `script`, on a
// timer until it says it is done.
struct Core : CoreSubsystems {
    std::function<void(App&)> before_steps, after_steps;
    std::function<bool(App&)> script;  // true: done
    std::unique_ptr<QTimer> timer;
    void cfg_run_command_line_steps(App& app) override
    {
        if (before_steps) before_steps(app);
        CoreSubsystems::cfg_run_command_line_steps(app);
        if (after_steps) after_steps(app);
        if (!script) {
            app_request_exit(app);
            return;
        }
        timer = std::make_unique<QTimer>();
        QObject::connect(timer.get(), &QTimer::timeout, [this, &app] {
            // A run pumps the toolkit: the script waits for it to return.
            if (app.state.gate.phase == RunPhase::Running) return;
            if (script(app)) {
                timer->stop();
                app_request_exit(app);
            }
        });
        timer->start(20);
    }
};

inline uint32_t rgb(uint32_t pixel) { return pixel & 0xFFFFFFu; }

inline uint32_t surface_pixel(Platform& p, int32_t x, int32_t y)
{
    const SurfaceView s = p.window_surface();
    if (x < 0 || y < 0 || x >= s.width || y >= s.height) return 0xFF000000u;
    return rgb(s.pixels[size_t(y) * size_t(s.stride) + size_t(x)]);
}

// The pixels of a rectangle of the window surface.
inline std::vector<uint32_t> pixels_of(Platform& p, const Rect32& r)
{
    std::vector<uint32_t> out;
    for (int32_t y = r.top; y < r.bottom; ++y)
        for (int32_t x = r.left; x < r.right; ++x) out.push_back(surface_pixel(p, x, y));
    return out;
}
