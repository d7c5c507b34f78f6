// STL CHECK on the real toolkit (offscreen): the program loads an STL model named on its command
// line, draws the work, and with STL CHECK on draws every facet's outline in red over it, where
// the view projects the facet's edges; with STL CHECK off no red is drawn there.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>

#include "app/shell/app.h"
#include "app/shell/core_subsystems.h"
#include "core/lang.h"
#include "platform/qt/qt_platform.h"
#include "test_util.h"

namespace {

int g_argc = 1;
char g_name[] = "app_qt_tests";
char* g_argv[] = {g_name, nullptr};

struct Core : CoreSubsystems {
    std::function<void(App&)> after_steps;
    void cfg_run_command_line_steps(App& app) override
    {
        CoreSubsystems::cfg_run_command_line_steps(app);
        if (after_steps) after_steps(app);
        app_request_exit(app);
    }
};

using Vertex = std::array<double, 3>;

// A pyramid of four facets on a 40 x 30 base, 12 high, off the origin.
const Vertex kBase[4] = {{10, 5, 0}, {50, 5, 0}, {50, 35, 0}, {10, 35, 0}};
const Vertex kApex = {30, 20, 12};

std::string pyramid_text()
{
    std::string t = "solid pyramid\n";
    for (int k = 0; k < 4; ++k) {
        const Vertex& a = kBase[k];
        const Vertex& b = kBase[(k + 1) % 4];
        t += "facet normal 0 0 0\nouter loop\n";
        for (const Vertex& v : {a, b, kApex})
            t += "vertex " + std::to_string(int(v[0])) + " " + std::to_string(int(v[1])) + " " + std::to_string(int(v[2])) + "\n";
        t += "endloop\nendfacet\n";
    }
    return t + "endsolid pyramid\n";
}

// Of the points along the projected edges of the facets, those with a red pixel within one
// pixel, and how many were looked at.
struct EdgeHits {
    int hits = 0, samples = 0;
};

EdgeHits red_on_edges(App& a)
{
    RasterSurface& s = a.platform.window_raster();
    const RasterPixel red = a.resources.redPen.colour;
    auto project = [&](const Vertex& v) {
        int16_t x = 0, y = 0;
        a.display->draw_project_point16(v[0] - a.work.originX, v[1] - a.work.originY, v[2], &x, &y);
        return std::array<double, 2>{double(x), double(y)};
    };
    EdgeHits h;
    for (int k = 0; k < 4; ++k) {
        const Vertex ends[3][2] = {{kBase[k], kBase[(k + 1) % 4]}, {kBase[k], kApex}, {kBase[(k + 1) % 4], kApex}};
        for (const auto& e : ends) {
            const auto p = project(e[0]), q = project(e[1]);
            for (double t = 0.1; t < 0.95; t += 0.1) {
                const int32_t x = int32_t(std::lround(p[0] + t * (q[0] - p[0])));
                const int32_t y = int32_t(std::lround(p[1] + t * (q[1] - p[1])));
                ++h.samples;
                bool found = false;
                for (int32_t dy = -1; dy <= 1 && !found; ++dy)
                    for (int32_t dx = -1; dx <= 1 && !found; ++dx) {
                        const int32_t px = x + dx, py = y + dy;
                        if (px >= 0 && py >= 0 && px < s.width && py < s.height && s.row(py)[px] == red) found = true;
                    }
                h.hits += found ? 1 : 0;
            }
        }
    }
    return h;
}

}  // namespace

TEST(StlCheckOnScreen, OutlinesLieOnTheProjectedFacetEdges)
{
    ui_set_english(false);
    for (int check : {1, 0}) {
        SCOPED_TRACE(check ? "STL CHECK=ON" : "STL CHECK=OFF");
        TempDir dir;
        write_file(dir.file("velmor.ini"), std::string("[DMFdata]\nSTL CHECK=") + (check ? "ON" : "OFF") +
                                               "\n[Define]\nPITCH(WORK)=0.5\nUPDATE=YES\n"
                                               "[Save]\nDISPLAY=1\nX=10\nY=10\nWIDE=800\nHEIGHT=600\nSHOW=1\n");
        write_file(dir.file("pyramid.stl"), pyramid_text());
        QtPlatform platform(g_argc, g_argv);
        Core core;
        AppStart start;
        start.args = {dir.file("pyramid.stl")};
        start.current_dir = dir.dir();
        start.program_dir = dir.dir();
        auto app = std::make_unique<App>(platform, core, start);
        bool checked = false;
        core.after_steps = [&](App& a) {
            ASSERT_EQ(a.work.nx, 81);
            ASSERT_EQ(a.work.ny, 61);
            const EdgeHits h = red_on_edges(a);
            ASSERT_EQ(h.samples, 4 * 3 * 9);
            if (check) {
                EXPECT_GE(h.hits, h.samples * 9 / 10) << "the outlines follow the projected edges";
            } else {
                EXPECT_EQ(h.hits, 0);
            }
            checked = true;
        };
        app_winmain(*app);
        EXPECT_TRUE(checked);
    }
}
