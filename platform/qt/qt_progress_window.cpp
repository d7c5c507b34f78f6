// The progress window with Qt Widgets: a tool window without a close button over the main window.
#include "platform/qt/qt_progress_window.h"

#include <QLabel>
#include <QPointer>
#include <QProgressBar>
#include <QVBoxLayout>
#include <QWidget>

#include "platform/qt/qt_platform.h"

// Holds at most one small tool window with a bar above a line of text, and places it by points
// given in the view's client coordinates. create() builds the widgets and leaves them hidden,
// show() brings them up, and destroy() removes them, as do a new create() and the destructor.
// Without a window the setters do nothing and the getters return 0, false or an empty string.
struct QtProgressWindow::Impl {
    QtPlatform* owner = nullptr;
    // Becomes null by itself when the main window, which is the parent, deletes the widget first,
    // so destroy() does not delete it again.
    QPointer<QWidget> window;
    QProgressBar* bar = nullptr;
    QLabel* label = nullptr;

    // With the view's corner at screen point (100, 50), client point (10, 20) gives (110, 70).
    // Without a view the point is taken as a screen position.
    QPoint global(int32_t x, int32_t y) const
    {
        QWidget* view = owner->view_widget();
        return view ? view->mapToGlobal(QPoint(x, y)) : QPoint(x, y);
    }
};

QtProgressWindow::QtProgressWindow(QtPlatform& owner) : impl_(std::make_unique<Impl>()) { impl_->owner = &owner; }

QtProgressWindow::~QtProgressWindow() { destroy(); }

int QtProgressWindow::create(int32_t x, int32_t y)
{
    // An earlier window goes even when there is no view and the call then returns 0.
    destroy();
    QWidget* view = impl_->owner->view_widget();
    if (!view) return 0;
    // A tool window of the main window: it stays in front of it and has no system menu.
    auto* w = new QWidget(view->window(), Qt::Tool | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
    auto* layout = new QVBoxLayout(w);
    layout->setContentsMargins(6, 6, 6, 6);
    impl_->bar = new QProgressBar(w);
    impl_->bar->setTextVisible(false);
    impl_->label = new QLabel(w);
    impl_->label->setAlignment(Qt::AlignCenter);
    layout->addWidget(impl_->bar);
    layout->addWidget(impl_->label);
    w->setFixedSize(220, 64);
    w->move(impl_->global(x, y));
    impl_->window = w;
    return 1;
}

void QtProgressWindow::destroy()
{
    // Deleting the window also deletes its children, the bar and the label, so their pointers are
    // only cleared.
    if (impl_->window) delete impl_->window.data();
    impl_->window = nullptr;
    impl_->bar = nullptr;
    impl_->label = nullptr;
}

bool QtProgressWindow::exists() const { return !impl_->window.isNull(); }

void QtProgressWindow::move(int32_t x, int32_t y)
{
    if (!impl_->window) return;
    // A window that was hidden stays hidden after the move.
    const bool shown = impl_->window->isVisible();
    impl_->window->hide();  // moved hidden, then shown again by the caller
    impl_->window->move(impl_->global(x, y));
    if (shown) impl_->window->show();
}

void QtProgressWindow::show()
{
    if (impl_->window) impl_->window->show();
}

void QtProgressWindow::set_caption(std::string_view caption)
{
    if (impl_->window) impl_->window->setWindowTitle(QString::fromUtf8(caption.data(), qsizetype(caption.size())));
}

void QtProgressWindow::set_range(int32_t low, int32_t high)
{
    if (impl_->bar) impl_->bar->setRange(low, high);
}

void QtProgressWindow::set_position(int32_t position)
{
    // Qt ignores a value outside the range, so the range has to be set first: with 0 to 50,
    // position 80 changes nothing.
    if (impl_->bar) impl_->bar->setValue(position);
}

void QtProgressWindow::set_text(std::string_view text)
{
    if (impl_->label) impl_->label->setText(QString::fromUtf8(text.data(), qsizetype(text.size())));
}

int32_t QtProgressWindow::bar_position() const { return impl_->bar ? impl_->bar->value() : 0; }
int32_t QtProgressWindow::bar_maximum() const { return impl_->bar ? impl_->bar->maximum() : 0; }
std::string QtProgressWindow::text() const { return impl_->label ? impl_->label->text().toStdString() : std::string(); }

std::string QtProgressWindow::caption() const
{
    return impl_->window ? impl_->window->windowTitle().toStdString() : std::string();
}

bool QtProgressWindow::visible() const { return impl_->window && impl_->window->isVisible(); }

int32_t QtProgressWindow::client_x() const
{
    QWidget* view = impl_->owner->view_widget();
    if (!impl_->window || !view) return 0;
    // The reverse of the mapping in global(); pos() includes the window frame, as the move to that
    // point does.
    return view->mapFromGlobal(impl_->window->pos()).x();
}

int32_t QtProgressWindow::client_y() const
{
    QWidget* view = impl_->owner->view_widget();
    if (!impl_->window || !view) return 0;
    return view->mapFromGlobal(impl_->window->pos()).y();
}
