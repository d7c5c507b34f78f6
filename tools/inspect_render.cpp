// velmor-inspect render (--block X0 Y0 Z0 X1 Y1 Z1 --pitch P | --dmf FILE) [--az A] [--tilt B] [--size WxH]
// [--pocket CX CY R DEPTH]... [--pen N] [--mesh] -o OUT.png: defines a block as the define
// command does, optionally cuts round pockets into it, draws it as the view does after a fit
// and writes the view as a PNG picture.
#include <algorithm>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "core/colours.h"
#include "links/png_picture.h"
#include "platform/numtext.h"
#include "tools/inspect.h"
#include "view/view_display.h"
#include "work/work_files.h"

namespace {

// Turns the command line into a picture of a work grid. The arguments are checked in full before
// anything is built; then colours, view and back buffer are set up, and the grid is filled from a
// work file or a block definition. Pockets are cut straight into the grid's heights and paint, so
// the view is fitted and projected only after them. The view is painted into a window surface, and
// that same surface is saved and hashed. Bad arguments end with exit code 2, failures of the work
// itself with 1.
constexpr const char* kUsage =
    "usage: velmor-inspect render (--block X0 Y0 Z0 X1 Y1 Z1 --pitch P | --dmf FILE) [--az A] [--tilt B] [--size WxH]\n"
    "                             [--pocket CX CY R DEPTH]... [--pen N] [--mesh] -o OUT.png\n";

int usage()
{
    std::fputs(kUsage, stderr);
    return 2;
}

// Accepts a text only when the whole of it is a number: 1.5mm stops at the m and fails, and an
// empty text fails because nothing was used. The output is overwritten even on failure.
bool number(const char* text, double& out)
{
    size_t used = 0;
    out = num_parse_double(text, &used);
    return used > 0 && text[used] == '\0';
}

// Splits at the first x and wants both halves used up to their last character, each from 16 to
// 8192. 640x480 passes; 640x480x2 fails because the second half is 480x2.
bool size_arg(std::string_view text, int32_t& w, int32_t& h)
{
    const size_t x = text.find('x');
    if (x == std::string_view::npos) return false;
    const std::string a(text.substr(0, x)), b(text.substr(x + 1));
    size_t ua = 0, ub = 0;
    w = num_parse_int(a.c_str(), &ua);
    h = num_parse_int(b.c_str(), &ub);
    return ua == a.size() && ub == b.size() && !a.empty() && !b.empty() && w >= 16 && h >= 16 && w <= 8192 &&
           h <= 8192;
}

// Centre and radius are in the grid's X and Y coordinates; depth counts downwards from the top of
// the work. The argument check keeps radius and depth from being negative.
struct Pocket {
    double cx, cy, r, depth;
};

// Lowers the points within r of the centre to depth below the top (not below the bottom) and
// marks them cut with `pen`. Returns the number of points changed.
int64_t cut_pocket(WorkGrid& g, const Pocket& p, int pen)
{
    int64_t changed = 0;
    const float floor = float(std::max(g.topZ - p.depth, g.bottomZ));
    for (int32_t iy = 0; iy < g.ny; ++iy)
        for (int32_t ix = 0; ix < g.nx; ++ix) {
            // Grid points lie at the origin plus index times pitch, and a point exactly on the rim
            // counts as inside. Heights are stored row by row: with nx 11, the point ix 3, iy 2 is
            // element 25.
            const double x = g.originX + ix * g.pitch - p.cx, y = g.originY + iy * g.pitch - p.cy;
            if (x * x + y * y > p.r * p.r) continue;
            const size_t at = size_t(iy) * size_t(g.nx) + size_t(ix);
            // Points are only ever lowered. Where pockets overlap the deeper floor stays, and a
            // point already at or below this floor is neither repainted nor counted.
            if (g.heights[at] > floor) {
                g.heights[at] = floor;
                // Clears the old pen bits before setting the new ones; the other paint bits keep
                // their values. The pen must fit the mask, which is why the option takes 0 to 7
                // only.
                g.paint[at] = uint8_t((g.paint[at] & ~PaintBits::penMask) | (pen << PaintBits::penShift));
                ++changed;
            }
        }
    return changed;
}

// Mixes in each pixel's four bytes, lowest first, row by row, by exclusive or and a multiplication
// that wraps at 64 bits. Taking the bytes by shifts keeps the result independent of the machine's
// byte order.
uint64_t pixel_hash(const RasterSurface& s)
{
    uint64_t h = 1469598103934665603ull;
    for (int32_t y = 0; y < s.height; ++y)
        for (int32_t x = 0; x < s.width; ++x) {
            const RasterPixel p = s.row(y)[x];
            for (int k = 0; k < 4; ++k) h = (h ^ ((p >> (8 * k)) & 0xFF)) * 1099511628211ull;
        }
    return h;
}

} // namespace

int inspect_render(int argc, char** argv)
{
    std::array<double, 3> boxMin{}, boxMax{};
    double pitch = 0, azimuth = 315, tilt = 45;
    int32_t width = 640, height = 480;
    int pen = 0, mesh = 0;
    bool haveBlock = false, havePitch = false;
    std::string dmfPath;
    std::vector<Pocket> pockets;
    std::string out;
    for (int i = 2; i < argc; ++i) {
        const std::string_view arg = argv[i];
        // Reads count numbers after the option and moves i onto the last of them, so the loop's
        // own step reaches the next option. With --block at index 2 the values are 3 to 8 and argc
        // must be at least 9. On failure i stays, but dst may be partly written.
        auto numbers = [&](double* dst, int count) {
            if (i + count >= argc) return false;
            for (int k = 0; k < count; ++k)
                if (!number(argv[i + 1 + k], dst[k])) return false;
            i += count;
            return true;
        };
        if (arg == "--block") {
            double v[6];
            if (!numbers(v, 6)) return usage();
            boxMin = {v[0], v[1], v[2]};
            boxMax = {v[3], v[4], v[5]};
            haveBlock = true;
        } else if (arg == "--dmf" && i + 1 < argc) {
            dmfPath = argv[++i];
        } else if (arg == "--pitch") {
            if (!numbers(&pitch, 1)) return usage();
            havePitch = true;
        } else if (arg == "--az") {
            if (!numbers(&azimuth, 1)) return usage();
        } else if (arg == "--tilt") {
            if (!numbers(&tilt, 1)) return usage();
        } else if (arg == "--size") {
            if (i + 1 >= argc || !size_arg(argv[++i], width, height)) return usage();
        } else if (arg == "--pocket") {
            double v[4];
            // Written as a negated comparison so that a NaN is refused along with negative values.
            if (!numbers(v, 4) || !(v[2] >= 0) || !(v[3] >= 0)) return usage();
            pockets.push_back({v[0], v[1], v[2], v[3]});
        } else if (arg == "--pen") {
            double v;
            // The range is tested before the conversion to int, and a fraction such as 2.5 is
            // refused. The last pen given applies to all pockets, wherever it stands, since
            // cutting starts after parsing.
            if (!numbers(&v, 1) || v < 0 || v > 7 || v != int(v)) return usage();
            pen = int(v);
        } else if (arg == "--mesh") {
            mesh = 1;
        } else if (arg == "-o" && i + 1 < argc) {
            out = argv[++i];
        } else {
            return usage();
        }
    }
    // A work file and a block exclude each other, and a block needs a pitch. A pitch given with a
    // work file is accepted and has no effect.
    if (out.empty() || (dmfPath.empty() && (!haveBlock || !havePitch)) || (!dmfPath.empty() && haveBlock))
        return usage();
    // Equal bounds are refused too, as the block would have no extent on that axis.
    for (size_t k = 0; haveBlock && k < 3; ++k)
        if (!(boxMax[k] > boxMin[k])) {
            std::fprintf(stderr, "the block's maximum must lie above its minimum in X, Y and Z\n");
            return 1;
        }

    Settings settings;
    DefineSettings& define = settings.define;
    define.mesh_mode = mesh;
    // The angles go into the define settings because draw_view_init is handed those, not the
    // arguments.
    define.view_azimuth = float(azimuth);
    define.view_elevation = float(tilt);
    ColourTable colours;
    for (const ColourKey& k : kColourKeys) colours.colours[size_t(k.slot)] = colour_rgb(k.r, k.g, k.b);
    DrawResources resources;
    draw_create_gdi_objects(resources, colours, define, 0, {});

    ViewState view;
    draw_view_init(view, define, 0);
    ScreenGrid screen;
    DrawState draw;
    if (draw_create_back_buffer(draw, width, height, resources.backgroundBrush.colour) != 1) {
        std::fprintf(stderr, "no memory for a %dx%d picture\n", width, height);
        return 1;
    }
    draw_set_view_rect(draw, RasterRect{0, 0, width, height});
    // The middle of the picture, halved as integers and moved by half a pixel: 640x480 gives 320.5
    // and 240.5.
    view.screenOrigin = {width / 2 + 0.5, height / 2 + 0.5};

    WorkGrid grid;
    work_configure(grid, settings.dmf);
    WorkState state;
    ViewDisplay display(view, screen, draw, grid, define, resources);
    std::array<double, 3> toolPosition{}, origin{};
    UndoNcLink nc{toolPosition, origin};
    if (!dmfPath.empty()) {
        // A work file, loaded as the work-loading command does.
        DmfState dmfState;
        const int rc = work_load_dmf(dmfPath, grid, state, dmfState, display, define, settings.dmf, nc);
        if (rc != kWorkFileOk) {
            PrintingMessageHost host;
            work_report_load_result(host, rc);
            return 1;
        }
    } else {
        const int rc = work_define_block(grid, state, display, define, boxMin, boxMax, pitch, nc);
        // Here -1 counts as an argument error and ends with code 2; other results than 1 are
        // reported as lack of memory.
        if (rc == -1) return usage();
        if (rc != 1) {
            std::printf("Work Size: Memory over! Try again!\n");
            return 1;
        }
    }
    int64_t changed = 0;
    for (const Pocket& p : pockets) changed += cut_pocket(grid, p, pen);
    // Pockets that miss the work or lie above its surface change no point and leave the shape as
    // it was.
    if (changed > 0) grid.shape = 2;

    // The view update of a new work: angles, walk order, fit, mesh step, projection.
    draw_view_update_rotation(view, 1);
    // The fit works on the view as rotated, and the projection on the fitted view, so these calls
    // keep their order.
    draw_view_zoom_to_fit(view, draw_view_work(grid), width, height);
    display.draw_set_decimation(1);
    display.draw_project_grid();
    draw.redraw_all = 1;

    // A surface apart from the back buffer, standing in for the window the view is painted to.
    RasterSurface window;
    if (raster_create(window, width, height, resources.backgroundBrush.colour) != 1) return 1;
    DrawContext ctx = display.context();
    PaintServices services;
    draw_paint_view(ctx, window, services);
    if (png_save_window(out, window, 0, 0, width, height) != 1) {
        std::fprintf(stderr, "%s could not be written\n", out.c_str());
        return 1;
    }
    std::printf("grid: nx=%d ny=%d pitch=%s shape=%d cut=%lld\n", grid.nx, grid.ny,
                num_format_shortest(grid.pitch).c_str(), grid.shape, (long long)changed);
    std::printf("view: azimuth=%s tilt=%s octant=%d scale=%s mesh step=%d\n", num_format_shortest(view.azimuth).c_str(),
                num_format_shortest(view.tilt).c_str(), view.azimuthOctant, num_format("%.6g", view.scale).c_str(),
                screen.meshStep);
    std::printf("picture: %dx%d pixel hash %016llx\n", width, height, (unsigned long long)pixel_hash(window));
    return std::ferror(stdout) ? 1 : 0;
}
