// Status cells drawn with QPainter on a 32-bit surface: the window's surface, which then shows
// what was drawn, or a memory surface of the painter's own. The toolkit must be running (a
// QtPlatform, or the application object of a test). Callers see no Qt type.
#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/status_cell.h"
#include "platform/window.h"

class QtStatusPainter : public StatusPainter {
public:
    // Draws on the window surface of `window` (taken again at every paint, since a resize
    // replaces it) and, with `show`, puts the drawn part on the screen. `font_pixels` is the
    // font height.
    explicit QtStatusPainter(Platform& window, int32_t font_pixels = 12, bool show = true);
    // Draws on the surface `surface` names at every paint (a companion window's) and shows
    // nothing itself.
    QtStatusPainter(std::function<SurfaceView()> surface, int32_t font_pixels);
    // Draws on its own width x height surface, first filled with `fill` (0x00RRGGBB).
    QtStatusPainter(int32_t width, int32_t height, uint32_t fill, int32_t font_pixels = 12);
    ~QtStatusPainter() override;
    QtStatusPainter(const QtStatusPainter&) = delete;
    QtStatusPainter& operator=(const QtStatusPainter&) = delete;

    void paint(const std::vector<StatusCell>& cells) override;
    int32_t text_width(std::string_view text) override;

    // The own surface: one pixel as 0x00RRGGBB (0 outside it), and the surface as a PNG file
    // (1 written, 0 not).
    uint32_t pixel(int32_t x, int32_t y) const;
    int save_png(const std::string& path) const;

    struct Impl;

private:
    std::unique_ptr<Impl> impl_;
};
