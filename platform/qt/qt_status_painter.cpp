// Status cells with QPainter: face, a one-pixel raised or sunken edge, and the texts placed by
// their tabs; plain texts aligned in their rectangles, over an opaque extent when asked.
#include "platform/qt/qt_status_painter.h"

#include <QFont>
#include <QFontMetrics>
#include <QImage>
#include <QPainter>
#include <QString>

#include <algorithm>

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

void draw_status(QPainter& p, const StatusCell& c)
{
    const QRect r = to_qrect(c.rect);
    p.fillRect(r, colour(kStatusFace));
    draw_edge(p, r, c.border);
    const QRect inner = c.border == StatusBorder::None ? r : r.adjusted(1, 1, -1, -1);
    if (inner.isEmpty()) return;
    const StatusTextParts parts = status_split_tabs(c.text);
    const QRect text_area = inner.adjusted(kTextMargin, 0, -kTextMargin, 0);
    p.save();
    p.setClipRect(inner);
    p.setPen(colour(c.text_colour));
    const int flags = Qt::AlignVCenter | Qt::TextSingleLine;
    if (!parts.left.empty()) p.drawText(text_area, flags | Qt::AlignLeft, qs(parts.left));
    if (!parts.centre.empty()) p.drawText(inner, flags | Qt::AlignHCenter, qs(parts.centre));
    if (!parts.right.empty()) p.drawText(text_area, flags | Qt::AlignRight, qs(parts.right));
    p.restore();
}

void draw_text(QPainter& p, const StatusCell& c)
{
    const QRect r = to_qrect(c.rect);
    if (r.isEmpty() || c.text.empty()) return;
    int align = Qt::AlignLeft;
    if (c.align == TextAlign::Centre) align = Qt::AlignHCenter;
    if (c.align == TextAlign::Right) align = Qt::AlignRight;
    const int flags = align | Qt::AlignVCenter | Qt::TextSingleLine;
    const QString text = qs(c.text);
    p.save();
    p.setClipRect(r);
    if (c.opaque) p.fillRect(p.boundingRect(r, flags, text) & r, colour(c.background));
    p.setPen(colour(c.text_colour));
    p.drawText(r, flags, text);
    p.restore();
}

}  // namespace

struct QtStatusPainter::Impl {
    Platform* window = nullptr;
    bool show = true;
    std::vector<uint32_t> own;
    int32_t width = 0, height = 0;
    QFont font;
};

QtStatusPainter::QtStatusPainter(Platform& window, int32_t font_pixels, bool show) : impl_(std::make_unique<Impl>())
{
    impl_->window = &window;
    impl_->show = show;
    impl_->font = panel_font(font_pixels);
}

QtStatusPainter::QtStatusPainter(int32_t width, int32_t height, uint32_t fill, int32_t font_pixels)
    : impl_(std::make_unique<Impl>())
{
    impl_->width = std::max(0, width);
    impl_->height = std::max(0, height);
    impl_->own.assign(size_t(impl_->width) * size_t(impl_->height), fill & 0xFFFFFFu);
    impl_->font = panel_font(font_pixels);
}

QtStatusPainter::~QtStatusPainter() = default;

void QtStatusPainter::paint(const std::vector<StatusCell>& cells)
{
    uint32_t* pixels = nullptr;
    int w = 0, h = 0, stride = 0;
    if (impl_->window) {
        SurfaceView s = impl_->window->window_surface();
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

    QImage image(reinterpret_cast<uchar*>(pixels), w, h, qsizetype(stride) * 4, QImage::Format_RGB32);
    Rect drawn;
    {
        QPainter p(&image);
        p.setFont(impl_->font);
        for (const StatusCell& c : cells) {
            if (c.kind == StatusKind::Cell)
                draw_status(p, c);
            else
                draw_text(p, c);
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
    return int32_t(QFontMetrics(impl_->font).horizontalAdvance(qs(text)));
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
