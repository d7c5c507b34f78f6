// The printer through Qt's print support.
#include "platform/qt/qt_printer.h"

#include <QDir>
#include <QGuiApplication>
#include <QImage>
#include <QPaintEngine>
#include <QPainter>
#include <QPrintDialog>
#include <QPrinter>
#include <QPrinterInfo>
#include <QScreen>

#include <algorithm>
#include <cmath>

#include "platform/file_io.h"
#include "platform/qt/qt_dialog_host.h"

namespace {

// Resolution of the primary screen along one axis, rounded to a whole number: 119.6 gives 120.
// With no screen, or a reported value below 1, the result is 96, so callers never get zero.
int32_t screen_dpi(bool across)
{
    const QScreen* screen = QGuiApplication::primaryScreen();
    if (!screen) return 96;
    const double dpi = across ? screen->logicalDotsPerInchX() : screen->logicalDotsPerInchY();
    return dpi >= 1 ? int32_t(std::lround(dpi)) : 96;
}

}  // namespace

QtPrinter::QtPrinter(std::function<QWidget*()> owner) : owner_(std::move(owner)) {}

QtPrinter::~QtPrinter() = default;

// Drops any printer held before and picks the system default, or a PDF file when there is none. On
// failure printer_ stays empty, which makes dialog() and print() return 0 and the printer
// resolutions read 0.
int QtPrinter::fetch_default()
{
    const QPrinterInfo system = QPrinterInfo::defaultPrinter();
    if (!system.isNull()) {
        printer_ = std::make_unique<QPrinter>(system, QPrinter::HighResolution);
    } else {
        printer_ = std::make_unique<QPrinter>(QPrinter::HighResolution);
        printer_->setOutputFormat(QPrinter::PdfFormat);
        // The path is made absolute here, so a later change of the current directory does not move
        // the output.
        printer_->setOutputFileName(QDir::current().absoluteFilePath("velmor.pdf"));
    }
    if (!printer_->isValid()) {
        printer_.reset();
        return 0;
    }
    printer_->setPageOrientation(QPageLayout::Landscape);
    copies_ = 1;
    return 1;
}

// Shows copies_ as the starting count and takes the user's count back only on acceptance; after a
// cancel copies_ keeps its value.
int QtPrinter::dialog()
{
    if (!printer_) return 0;
    printer_->setCopyCount(copies_);
    QPrintDialog d(printer_.get(), owner_ ? owner_() : nullptr);
    d.setOption(QAbstractPrintDialog::PrintPageRange, false);
    d.setOption(QAbstractPrintDialog::PrintSelection, false);
    d.setOption(QAbstractPrintDialog::PrintCurrentPage, false);
    d.setOption(QAbstractPrintDialog::PrintToFile, true);
    d.setWindowFlag(Qt::WindowStaysOnTopHint, true);
    qt_prefer_japanese_glyphs(d);
    const bool chosen = d.exec() == QDialog::Accepted;
    // The copies are pages of the job: told to the printer as well, a spooler would print
    // each of them that many times.
    if (chosen) copies_ = std::max(1, printer_->copyCount());
    printer_->setCopyCount(1);
    return chosen ? 1 : 0;
}

bool QtPrinter::takes_raster_images()
{
    QPaintEngine* engine = printer_ ? printer_->paintEngine() : nullptr;
    return engine && engine->hasFeature(QPaintEngine::PixmapTransform);
}

int32_t QtPrinter::dpi_x() const { return printer_ ? printer_->resolution() : 0; }
int32_t QtPrinter::dpi_y() const { return printer_ ? printer_->resolution() : 0; }
int32_t QtPrinter::screen_dpi_x() const { return screen_dpi(true); }
int32_t QtPrinter::screen_dpi_y() const { return screen_dpi(false); }

int QtPrinter::print(const PrintJob& job)
{
    if (!printer_ || !job.picture || job.picture->width < 1 || job.picture->height < 1) return 0;
    const RasterSurface& p = *job.picture;
    // The image wraps the surface's pixels without copying them, so they must stay alive and
    // unchanged until painting ends. The stride counts pixels of four bytes: a stride of 640 makes
    // 2560 bytes per row, even if the width is less.
    const QImage image(reinterpret_cast<const uchar*>(p.pixels.data()), p.width, p.height,
                       qsizetype(p.stride) * 4, QImage::Format_RGB32);

    // A PDF file is written as a new file beside the one it replaces and renamed over it once
    // the job is complete.
    FileReplace file;
    const QString target = printer_->outputFileName();
    const bool to_file = !target.isEmpty();
    if (to_file) {
        if (file_replace_open(file, target.toStdString()) != kFileOk) return 0;
        printer_->setOutputFileName(QString::fromStdString(file.temp));
    }
    printer_->setDocName(QString::fromStdString(job.document));
    printer_->setCopyCount(1);
    QPainter painter;
    bool ok = painter.begin(printer_.get());
    if (ok) {
        painter.setRenderHint(QPainter::SmoothPixmapTransform, false);
        for (int32_t copy = 0; ok && copy < job.copies; ++copy) {
            // begin() has already opened the first page, so three copies need only two new pages.
            if (copy > 0) ok = printer_->newPage();
            if (ok) painter.drawImage(QRect(0, 0, job.width, job.height), image);
        }
        // end() stands on the left so that it runs even after a failed page; the other way round,
        // the short circuit would skip it.
        ok = painter.end() && ok;
    }
    if (!to_file) return ok ? 1 : 0;
    // The printer gets its real file name back on success and failure alike, since the next
    // print() reads its target from there.
    printer_->setOutputFileName(target);
    if (!ok) {
        file_replace_abandon(file);
        return 0;
    }
    return file_replace_commit(file) == kFileOk ? 1 : 0;
}

void QtPrinter::release() { printer_.reset(); }
