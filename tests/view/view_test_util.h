// Helpers of the view tests: a whole view (settings, resources, camera, screen grid, back buffer
// and a work) built in the test, and the pictures it draws.
#pragma once
#include <gtest/gtest.h>

#include <array>
#include <cstdlib>
#include <memory>
#include <string>

#include "core/colours.h"
#include "links/png_picture.h"
#include "view/view_display.h"

// A colour no shade ramp of the default colours produces, so that a background pixel is never
// taken for a dark or a white facet.
constexpr ColourRef kTestBackground = colour_rgb(3, 1, 2);

inline ColourTable test_colours()
{
    ColourTable t;
    for (const ColourKey& k : kColourKeys) t.colours[size_t(k.slot)] = colour_rgb(k.r, k.g, k.b);
    t.colours[24] = kTestBackground;
    return t;
}

struct TestView {
    Settings settings;
    DefineSettings& define = settings.define;
    ColourTable colours = test_colours();
    DrawResources resources;
    ViewState view;
    ScreenGrid screen;
    DrawState draw;
    WorkGrid grid;
    WorkState state;
    std::array<double, 3> toolPosition{}, origin{};
    std::unique_ptr<ViewDisplay> display;
    RasterSurface window;
    int32_t width, height;

    TestView(int32_t w = 200, int32_t h = 150) : width(w), height(h)
    {
        draw_create_gdi_objects(resources, colours, define, 0, {});
        draw_view_init(view, define, 0);
        EXPECT_EQ(draw_create_back_buffer(draw, w, h, resources.backgroundBrush.colour), 1);
        EXPECT_EQ(raster_create(window, w, h, resources.backgroundBrush.colour), 1);
        draw_set_view_rect(draw, RasterRect{0, 0, w, h});
        view.screenOrigin = {w / 2 + 0.5, h / 2 + 0.5};
        display = std::make_unique<ViewDisplay>(view, screen, draw, grid, define, resources);
    }

    // A uniform block defined as the define command does; the test fails when it cannot be made.
    void block(std::array<double, 3> lo, std::array<double, 3> hi, double pitch, int dataLevel = 4)
    {
        grid.config.keepLineLayer = (dataLevel == 1 || dataLevel == 3) ? 1 : 0;
        grid.config.keepUndoLayer = dataLevel <= 2 ? 1 : 0;
        UndoNcLink nc{toolPosition, origin};
        ASSERT_EQ(work_define_block(grid, state, *display, define, lo, hi, pitch, nc), 1);
    }

    float& height_at(int32_t ix, int32_t iy) { return grid.heights[size_t(iy) * size_t(grid.nx) + size_t(ix)]; }
    uint8_t& paint_at(int32_t ix, int32_t iy) { return grid.paint[size_t(iy) * size_t(grid.nx) + size_t(ix)]; }

    // New angles, then the view update of a new work: walk order, centre, fit, mesh step,
    // projection.
    void look(float azimuth, float tilt, int32_t perspective = 1, int decimate = 1)
    {
        view.azimuthSetting = azimuth;
        view.tiltSetting = tilt;
        view.perspective = perspective;
        draw_view_update_rotation(view, grid.shape != 0);
        draw_view_centre_on_stock(view, draw_view_work(grid));
        draw_view_zoom_to_fit(view, draw_view_work(grid), width, height);
        display->draw_set_decimation(decimate);
        display->draw_project_grid();
    }

    // Renews the mesh step and the projection after the test changed the camera itself.
    void reproject(int decimate = 1)
    {
        draw_view_update_rotation(view, grid.shape != 0);
        display->draw_set_decimation(decimate);
        display->draw_project_grid();
    }

    // A full redraw painted into the window.
    void paint(int32_t runDrawing = 0)
    {
        draw.redraw_all = 1;
        DrawContext ctx = display->context(runDrawing);
        PaintServices services;
        draw_paint_view(ctx, window, services);
    }

    RasterPixel pixel(int32_t x, int32_t y) const { return raster_get_pixel(window, x, y); }
    RasterPixel background() const { return resources.backgroundBrush.colour; }
    RasterPixel brush(int32_t index) const { return resources.shadeBrushes[size_t(index)].colour; }

    int64_t count_background() const
    {
        int64_t n = 0;
        for (int32_t y = 0; y < height; ++y)
            for (int32_t x = 0; x < width; ++x) n += window.row(y)[x] == background();
        return n;
    }

    // With VELMOR_TEST_PICTURES naming a folder, the window is saved there to be looked at.
    void save_if_asked(const std::string& name) const
    {
        const char* folder = std::getenv("VELMOR_TEST_PICTURES");
        if (folder && *folder) png_save_window(std::string(folder) + "/" + name + ".png", window, 0, 0, width, height);
    }
};

// The group (0, 50, ..., 500) whose ramp holds the colour, or -1.
inline int brush_group_of(const DrawResources& res, RasterPixel colour)
{
    for (int i = 0; i < kShadeBrushes; ++i)
        if (res.shadeBrushes[size_t(i)].colour == colour) return i - i % kShadesPerGroup;
    return -1;
}

// FNV-1a over the pixels of a surface, row by row.
inline uint64_t picture_hash(const RasterSurface& s)
{
    uint64_t h = 1469598103934665603ull;
    for (int32_t y = 0; y < s.height; ++y)
        for (int32_t x = 0; x < s.width; ++x) {
            const RasterPixel p = s.row(y)[x];
            for (int k = 0; k < 4; ++k) h = (h ^ ((p >> (8 * k)) & 0xFF)) * 1099511628211ull;
        }
    return h;
}
