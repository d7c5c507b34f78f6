// The information panel painted offscreen: the cells a run redraws for every block (the NC
// strip and the control point), and the whole panel. Prints microseconds per block.
#include <benchmark/benchmark.h>

#include <QApplication>

#include <cstdlib>
#include <string>

#include "core/controller.h"
#include "nc/nc_state.h"
#include "platform/qt/qt_status_painter.h"
#include "view/info_panel.h"
#include "work/work_grid.h"

namespace {

int g_argc = 1;
char g_name[] = "velmor-bench-panel";
char* g_argv[] = {g_name, nullptr};

void ensure_toolkit()
{
    if (QApplication::instance()) return;
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    new QApplication(g_argc, g_argv);
}

struct PanelScene {
    ControllerDef ctl;
    WorkGrid work;
    NcState nc;
    NcMove move;
    PanelCells cells;
    InfoPanelState state;
    QtStatusPainter painter{1280, 1024, kStatusFace, 13};
    PanelScene()
    {
        cfg_init_panel_cells(cells);
        ctl.name = "VELMOR MC-3";
        work.shape = 1;
        work.pitch = 0.25;
        work.maxX = 100;
        work.maxY = 80;
        work.topZ = 30;
        move.start = {0, 0, 17.331};
        move.end = {100, 4, 17.331};
    }
    PanelInputs inputs()
    {
        PanelInputs in(ctl, work, nc, move);
        in.client_width = 1280;
        in.client_height = 1024;
        in.nc_path = "/home/user/nc/ball_finish.nc";
        return in;
    }
};

// One block of a real cut: its line in the top strip, the control point on the axes it moved.
void BM_PanelBlockCells(benchmark::State& state)
{
    ensure_toolkit();
    PanelScene s;
    InfoPanel panel{s.cells, s.state, &s.painter};
    const PanelInputs in = s.inputs();
    int32_t line = 0;
    for (auto _ : state) {
        ++line;
        s.nc.toolPosition = {double(line % 100), 4.0 * (line % 20), 17.331};
        panel_show_run_line(s.state, "G03 X100. Z17.331 I50. K-92.331", line);
        draw_panel_nc_cells(panel, in);
        draw_panel_control_point(panel, in, 0);
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_PanelBlockCells)->Unit(benchmark::kMicrosecond);

// The whole panel, as a paint on a new window surface draws it.
void BM_PanelWhole(benchmark::State& state)
{
    ensure_toolkit();
    PanelScene s;
    InfoPanel panel{s.cells, s.state, &s.painter};
    const PanelInputs in = s.inputs();
    for (auto _ : state) draw_info_panel(panel, in);
}
BENCHMARK(BM_PanelWhole)->Unit(benchmark::kMicrosecond);

}  // namespace
