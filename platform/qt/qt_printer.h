// The printer on the display, through Qt's print support: the default printer (or a PDF file
// when the system has none), the toolkit's print dialog, and the job that prints the view.
#pragma once
#include <functional>
#include <memory>

#include "platform/printer.h"

class QPrinter;
class QWidget;

class QtPrinter : public Printer {
public:
    // `owner` gives the window the dialog belongs to (null while there is none).
    explicit QtPrinter(std::function<QWidget*()> owner);
    ~QtPrinter() override;

    int fetch_default() override;
    int dialog() override;
    int32_t copies() const override { return copies_; }
    bool takes_raster_images() override;
    int32_t dpi_x() const override;
    int32_t dpi_y() const override;
    int32_t screen_dpi_x() const override;
    int32_t screen_dpi_y() const override;
    int print(const PrintJob& job) override;
    void release() override;

    // The record, for tests that set what a user's printer would have (a resolution); null
    // before the first print.
    QPrinter* record() { return printer_.get(); }

private:
    std::function<QWidget*()> owner_;
    std::unique_ptr<QPrinter> printer_;
    int32_t copies_ = 1;
};
