// Status cells with QPainter: face, a one-pixel raised or sunken edge, and the texts placed by
// their tabs; plain texts aligned in their rectangles, over an opaque extent when asked.
//
// A run redraws a few cells at every block, so their texts take the short way where they can.
// On a cell's face, printable ASCII is put together from glyph tiles: each character drawn once
// per text colour on the face colour, as wide as its whole-pixel advance, then copied (as the
// hinted text of a status bar is placed, on whole pixels). Elsewhere a text whose every
// character the font has is drawn as a run of its glyphs placed by their advances, without the
// toolkit's text layout; any other text (a character the font lacks) goes through the layout
// with its fallback fonts.
#include "platform/qt/qt_status_painter.h"

#include <QFont>
#include <QFontMetricsF>
#include <QGlyphRun>
#include <QImage>
#include <QPainter>
#include <QRawFont>
#include <QString>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <unordered_map>
#include <vector>

#include "platform/window.h"

namespace {

// Space between a cell's edge and its left- or right-aligned text.
constexpr int kTextMargin = 2;

QColor colour(uint32_t rgb) { return QColor::fromRgb(QRgb(0xFF000000u | rgb)); }

QString qs(std::string_view text) { return QString::fromUtf8(text.data(), qsizetype(text.size())); }

QFont panel_font(int32_t pixels)
{
    QFont font;
    // A Japanese face first, so that kana and kanji take the Japanese glyph forms.
    font.setFamilies({QStringLiteral("Noto Sans CJK JP"), QStringLiteral("Noto Sans"), QStringLiteral("DejaVu Sans")});
    font.setPixelSize(std::max(1, pixels));
    return font;
}

QRect to_qrect(const StatusRect& r) { return QRect(r.left, r.top, r.right - r.left, r.bottom - r.top); }

// The painter's font with what placing a text needs: the glyph and advance of every printable
// ASCII character, looked up once (0 where the font has none).
struct PanelFont {
    explicit PanelFont(int32_t pixels) : font(panel_font(pixels)), raw(QRawFont::fromFont(font))
    {
        const QFontMetricsF m(font);
        ascent = m.ascent();
        descent = m.descent();
        if (!raw.isValid()) return;
        QString printable;
        for (char16_t c = 0x20; c < 0x7F; ++c) printable.push_back(QChar(c));
        const QList<quint32> indexes = raw.glyphIndexesForString(printable);
        if (indexes.size() != printable.size()) return;
        const QList<QPointF> advances = raw.advancesForGlyphIndexes(indexes);
        for (qsizetype i = 0; i < indexes.size() && i < advances.size(); ++i) {
            ascii_glyph[size_t(i) + 0x20] = indexes[i];
            ascii_advance[size_t(i) + 0x20] = advances[i].x();
        }
    }
    QFont font;
    QRawFont raw;
    qreal ascent = 0, descent = 0;
    std::array<quint32, 128> ascii_glyph{};
    std::array<qreal, 128> ascii_advance{};
};

// A text ready to be drawn: its glyphs when the font has every one, and its width.
struct PlacedText {
    QString text;
    bool glyphs = false;
    QGlyphRun run;
    qreal width = 0;
};

// Printable ASCII the font has every glyph of, placed from the table.
bool place_ascii(const PanelFont& f, std::string_view text, PlacedText& t)
{
    QList<quint32> indexes;
    QList<QPointF> positions;
    indexes.reserve(qsizetype(text.size()));
    positions.reserve(qsizetype(text.size()));
    qreal x = 0;
    for (const char ch : text) {
        const auto c = static_cast<unsigned char>(ch);
        if (c < 0x20 || c >= 0x7F || f.ascii_glyph[c] == 0) return false;
        indexes.push_back(f.ascii_glyph[c]);
        positions.push_back(QPointF(x, 0));
        x += f.ascii_advance[c];
    }
    t.run.setRawFont(f.raw);
    t.run.setGlyphIndexes(indexes);
    t.run.setPositions(positions);
    t.width = x;
    t.glyphs = true;
    return true;
}

PlacedText place_text(const PanelFont& f, std::string_view utf8)
{
    PlacedText t;
    if (f.raw.isValid() && !utf8.empty() && place_ascii(f, utf8, t)) return t;
    t.text = qs(utf8);
    if (f.raw.isValid() && !t.text.isEmpty()) {
        QList<quint32> indexes = f.raw.glyphIndexesForString(t.text);
        const bool all =
            !indexes.isEmpty() && std::none_of(indexes.begin(), indexes.end(), [](quint32 g) { return g == 0; });
        if (all) {
            const QList<QPointF> advances = f.raw.advancesForGlyphIndexes(indexes);
            QList<QPointF> positions;
            positions.reserve(advances.size());
            qreal x = 0;
            for (const QPointF& a : advances) {
                positions.push_back(QPointF(x, 0));
                x += a.x();
            }
            t.run.setRawFont(f.raw);
            t.run.setGlyphIndexes(indexes);
            t.run.setPositions(positions);
            t.width = x;
            t.glyphs = true;
            return t;
        }
    }
    t.width = QFontMetricsF(f.font).horizontalAdvance(t.text);
    return t;
}

// Where a text of this width starts in `area`, and its baseline: centred vertically.
QPointF text_origin(const PanelFont& f, const QRect& area, qreal width, TextAlign align)
{
    qreal x = area.left();
    if (align == TextAlign::Centre) x = area.left() + (area.width() - width) / 2;
    if (align == TextAlign::Right) x = area.left() + area.width() - width;
    const qreal baseline = area.top() + (area.height() - (f.ascent + f.descent)) / 2 + f.ascent;
    return QPointF(std::round(x), std::round(baseline));
}

void draw_placed(QPainter& p, const PlacedText& t, QPointF at)
{
    if (t.glyphs) p.drawGlyphRun(at, t.run);
    else p.drawText(at, t.text);
}

// The glyph tiles of the printable ASCII characters on the cell face, by text colour.
struct GlyphTiles {
    explicit GlyphTiles(const PanelFont& f) : font(f)
    {
        ascent = int32_t(std::ceil(f.ascent));
        height = ascent + int32_t(std::ceil(f.descent));
        for (size_t c = 0x20; c < 0x7F; ++c)
            if (f.ascii_glyph[c] != 0) advance[c] = std::max(1, int32_t(std::lround(f.ascii_advance[c])));
    }

    // The width of a text made of tiles; false when a character has none.
    bool width(std::string_view text, int32_t& w) const
    {
        w = 0;
        for (const char ch : text) {
            const auto c = static_cast<unsigned char>(ch);
            if (c >= 0x80 || advance[c] == 0) return false;
            w += advance[c];
        }
        return true;
    }

    const std::vector<uint32_t>& tile(unsigned char c, uint32_t rgb)
    {
        const uint64_t key = (uint64_t(rgb) << 8) | c;
        auto it = tiles.find(key);
        if (it != tiles.end()) return it->second;
        if (tiles.size() > 4096) tiles.clear();  // a program that keeps changing its colours
        QImage image(advance[c], height, QImage::Format_RGB32);
        image.fill(colour(kStatusFace));
        {
            QPainter p(&image);
            p.setPen(colour(rgb));
            QGlyphRun run;
            run.setRawFont(font.raw);
            run.setGlyphIndexes({font.ascii_glyph[c]});
            run.setPositions({QPointF(0, 0)});
            p.drawGlyphRun(QPointF(0, ascent), run);
        }
        std::vector<uint32_t> pixels(size_t(advance[c]) * size_t(height));
        for (int32_t y = 0; y < height; ++y)
            std::memcpy(pixels.data() + size_t(y) * size_t(advance[c]), image.constScanLine(y), size_t(advance[c]) * 4);
        return tiles.emplace(key, std::move(pixels)).first->second;
    }

    // Copies the tiles of `text` with their top left at (x, top), inside `clip`.
    void draw(QImage& target, std::string_view text, int32_t x, int32_t top, uint32_t rgb, const QRect& clip)
    {
        const QRect box = clip & target.rect();
        for (const char ch : text) {
            const auto c = static_cast<unsigned char>(ch);
            const int32_t w = advance[c];
            const std::vector<uint32_t>& t = tile(c, rgb);
            const int32_t x0 = std::max(x, box.left()), x1 = std::min(x + w, box.right() + 1);
            if (x0 < x1)
                for (int32_t y = std::max(top, box.top()); y < std::min(top + height, box.bottom() + 1); ++y)
                    std::memcpy(reinterpret_cast<uint32_t*>(target.scanLine(y)) + x0,
                                t.data() + size_t(y - top) * size_t(w) + size_t(x0 - x), size_t(x1 - x0) * 4);
            x += w;
        }
    }

    const PanelFont& font;
    int32_t ascent = 0, height = 0;
    std::array<int32_t, 128> advance{};
    std::unordered_map<uint64_t, std::vector<uint32_t>> tiles;
};

void draw_edge(QPainter& p, const QRect& r, StatusBorder border)
{
    if (border == StatusBorder::None) return;
    const QColor top_left = colour(border == StatusBorder::Raised ? kStatusLight : kStatusShadow);
    const QColor bottom_right = colour(border == StatusBorder::Raised ? kStatusShadow : kStatusLight);
    const int x0 = r.left(), y0 = r.top(), x1 = r.right(), y1 = r.bottom();  // inclusive edges
    p.fillRect(QRect(x0, y0, r.width(), 1), top_left);
    p.fillRect(QRect(x0, y0, 1, r.height()), top_left);
    p.fillRect(QRect(x0, y1, r.width(), 1), bottom_right);
    p.fillRect(QRect(x1, y0, 1, r.height()), bottom_right);
}

void draw_status(QPainter& p, QImage& image, const PanelFont& f, GlyphTiles& tiles, const StatusCell& c)
{
    const QRect r = to_qrect(c.rect);
    p.fillRect(r, colour(kStatusFace));
    draw_edge(p, r, c.border);
    const QRect inner = c.border == StatusBorder::None ? r : r.adjusted(1, 1, -1, -1);
    if (inner.isEmpty()) return;
    const StatusTextParts parts = status_split_tabs(c.text);
    if (parts.left.empty() && parts.centre.empty() && parts.right.empty()) return;
    const QRect text_area = inner.adjusted(kTextMargin, 0, -kTextMargin, 0);
    bool clipped = false;
    const struct {
        const std::string& text;
        const QRect& area;
        TextAlign align;
    } pieces[] = {{parts.left, text_area, TextAlign::Left},
                  {parts.centre, inner, TextAlign::Centre},
                  {parts.right, text_area, TextAlign::Right}};
    for (const auto& piece : pieces) {
        if (piece.text.empty()) continue;
        int32_t w = 0;
        if (tiles.width(piece.text, w)) {
            const QPointF at = text_origin(f, piece.area, w, piece.align);
            tiles.draw(image, piece.text, int32_t(at.x()), int32_t(at.y()) - tiles.ascent, c.text_colour, inner);
            continue;
        }
        if (!clipped) {
            p.save();
            p.setClipRect(inner);
            p.setPen(colour(c.text_colour));
            clipped = true;
        }
        const PlacedText t = place_text(f, piece.text);
        draw_placed(p, t, text_origin(f, piece.area, t.width, piece.align));
    }
    if (clipped) p.restore();
}

void draw_text(QPainter& p, const PanelFont& f, const StatusCell& c)
{
    const QRect r = to_qrect(c.rect);
    if (r.isEmpty() || c.text.empty()) return;
    const PlacedText t = place_text(f, c.text);
    const QPointF at = text_origin(f, r, t.width, c.align);
    p.save();
    p.setClipRect(r);
    if (c.opaque) {
        const QRectF extent(at.x(), at.y() - f.ascent, t.width, f.ascent + f.descent);
        p.fillRect(extent.toAlignedRect() & r, colour(c.background));
    }
    p.setPen(colour(c.text_colour));
    draw_placed(p, t, at);
    p.restore();
}

}  // namespace

struct QtStatusPainter::Impl {
    Platform* window = nullptr;
    std::function<SurfaceView()> surface;
    bool show = true;
    std::vector<uint32_t> own;
    int32_t width = 0, height = 0;
    std::unique_ptr<PanelFont> font;
    std::unique_ptr<GlyphTiles> tiles;
    // The image over the surface last drawn on, kept so that its paint engine is made once.
    QImage image;
    const uint32_t* image_pixels = nullptr;
};

QtStatusPainter::QtStatusPainter(Platform& window, int32_t font_pixels, bool show) : impl_(std::make_unique<Impl>())
{
    impl_->window = &window;
    impl_->show = show;
    impl_->font = std::make_unique<PanelFont>(font_pixels);
    impl_->tiles = std::make_unique<GlyphTiles>(*impl_->font);
}

QtStatusPainter::QtStatusPainter(std::function<SurfaceView()> surface, int32_t font_pixels)
    : impl_(std::make_unique<Impl>())
{
    impl_->surface = std::move(surface);
    impl_->show = false;
    impl_->font = std::make_unique<PanelFont>(font_pixels);
    impl_->tiles = std::make_unique<GlyphTiles>(*impl_->font);
}

QtStatusPainter::QtStatusPainter(int32_t width, int32_t height, uint32_t fill, int32_t font_pixels)
    : impl_(std::make_unique<Impl>())
{
    impl_->width = std::max(0, width);
    impl_->height = std::max(0, height);
    impl_->own.assign(size_t(impl_->width) * size_t(impl_->height), fill & 0xFFFFFFu);
    impl_->font = std::make_unique<PanelFont>(font_pixels);
    impl_->tiles = std::make_unique<GlyphTiles>(*impl_->font);
}

QtStatusPainter::~QtStatusPainter() = default;

void QtStatusPainter::paint(const std::vector<StatusCell>& cells)
{
    uint32_t* pixels = nullptr;
    int w = 0, h = 0, stride = 0;
    if (impl_->window || impl_->surface) {
        SurfaceView s = impl_->window ? impl_->window->window_surface() : impl_->surface();
        pixels = s.pixels;
        w = s.width;
        h = s.height;
        stride = s.stride;
    } else {
        pixels = impl_->own.data();
        w = impl_->width;
        h = impl_->height;
        stride = w;
    }
    if (!pixels || w <= 0 || h <= 0 || cells.empty()) return;

    if (impl_->image_pixels != pixels || impl_->image.width() != w || impl_->image.height() != h ||
        impl_->image.bytesPerLine() != qsizetype(stride) * 4) {
        impl_->image = QImage(reinterpret_cast<uchar*>(pixels), w, h, qsizetype(stride) * 4, QImage::Format_RGB32);
        impl_->image_pixels = pixels;
    }
    QImage& image = impl_->image;
    Rect drawn;
    {
        QPainter p(&image);
        p.setFont(impl_->font->font);
        for (const StatusCell& c : cells) {
            if (c.kind == StatusKind::Cell)
                draw_status(p, image, *impl_->font, *impl_->tiles, c);
            else
                draw_text(p, *impl_->font, c);
            drawn = rect_union(drawn, Rect{c.rect.left, c.rect.top, c.rect.right, c.rect.bottom});
        }
    }
    if (impl_->window && impl_->show) {
        const Rect shown = rect_intersect(drawn, Rect{0, 0, w, h});
        if (!shown.empty()) impl_->window->window_flush(shown);
    }
}

int32_t QtStatusPainter::text_width(std::string_view text)
{
    int32_t w = 0;
    if (impl_->tiles->width(text, w)) return w;
    return int32_t(std::ceil(place_text(*impl_->font, text).width));
}

uint32_t QtStatusPainter::pixel(int32_t x, int32_t y) const
{
    if (x < 0 || y < 0 || x >= impl_->width || y >= impl_->height) return 0;
    return impl_->own[size_t(y) * size_t(impl_->width) + size_t(x)] & 0xFFFFFFu;
}

int QtStatusPainter::save_png(const std::string& path) const
{
    if (impl_->own.empty()) return 0;
    const QImage image(reinterpret_cast<const uchar*>(impl_->own.data()), impl_->width, impl_->height,
                       qsizetype(impl_->width) * 4, QImage::Format_RGB32);
    return image.save(QString::fromStdString(path), "PNG") ? 1 : 0;
}
