// Printing: the printer record that the print command keeps for the whole run of the program
// (the default printer in landscape, or a PDF file when there is none), its dialog, and the job
// that prints a picture of the view. The shell decides what is printed (app/dialogs/print_commands.h);
// platform/qt/ prints through the toolkit, platform/headless/ records what was asked.
#pragma once
#include <cstdint>
#include <string>

#include "platform/raster.h"

// One job: `copies` pages, each with the whole picture stretched to width x height printer dots
// at the page's origin, every pixel taken as it is (no smoothing).
struct PrintJob {
    std::string document;                 // the job's name in the spooler
    const RasterSurface* picture = nullptr;
    int32_t width = 0, height = 0;
    int32_t copies = 1;
};

struct Printer {
    virtual ~Printer() = default;
    // Sets up the printer record without a dialog: the default printer, else a PDF file in the
    // current folder; either in landscape. Returns 1, or 0 when neither can be had.
    virtual int fetch_default() = 0;
    // The print dialog over the record, with the last choices (printer, orientation, copies);
    // use Platform::print_dialog, which shows it as a modal dialog. Returns 1 when the user chose
    // to print, 0 when the dialog was cancelled.
    virtual int dialog() = 0;
    // The copies chosen in the last dialog, at least 1.
    virtual int32_t copies() const = 0;
    // Whether the chosen printer takes raster pictures.
    virtual bool takes_raster_images() = 0;
    // The chosen printer's dots per inch, across and down.
    virtual int32_t dpi_x() const = 0;
    virtual int32_t dpi_y() const = 0;
    // The dots per inch of the screen the view's pictures are drawn for.
    virtual int32_t screen_dpi_x() const = 0;
    virtual int32_t screen_dpi_y() const = 0;
    // Prints the job as one job of the spooler; the printer itself is told one copy, since the
    // job holds a page per copy. A PDF file is replaced only by a complete one. Returns 1 when
    // the job was printed, 0 when it failed.
    virtual int print(const PrintJob& job) = 0;
    // Forgets the record (the next print fetches the default printer again).
    virtual void release() = 0;
};
