// The generic dialog host and the file dialog on Qt Widgets.
#include "platform/qt/qt_dialog_host.h"

#include <QCheckBox>
#include <QColorDialog>
#include <QDialog>
#include <QDir>
#include <QFileDialog>
#include <QFileIconProvider>
#include <QFileInfo>
#include <QFontMetrics>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QRadioButton>
#include <QSettings>
#include <QStandardPaths>
#include <QTabBar>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include <functional>
#include <vector>

namespace {

QString qtext(std::string_view s) { return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size())); }

}  // namespace

void qt_prefer_japanese_glyphs(QWidget& w)
{
    QFont font = w.font();
    QStringList families = font.families();
    if (families.isEmpty()) families << font.family();
    if (!families.contains(QStringLiteral("Noto Sans CJK JP"))) families << QStringLiteral("Noto Sans CJK JP");
    font.setFamilies(families);
    w.setFont(font);
}

namespace {

// A label's text without its mnemonic marks ("&&" stays one "&").
QString strip_mnemonic(const QString& text)
{
    QString out;
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text[i] == QLatin1Char('&')) {
            if (i + 1 < text.size() && text[i + 1] == QLatin1Char('&')) out += QLatin1Char('&'), ++i;
            continue;
        }
        out += text[i];
    }
    return out;
}

class SwatchWidget : public QFrame {
public:
    std::function<void()> clicked;
    QColor colour;
    explicit SwatchWidget(QWidget* parent) : QFrame(parent) { setFrameStyle(QFrame::Panel | QFrame::Sunken); }

protected:
    void paintEvent(QPaintEvent* e) override
    {
        QFrame::paintEvent(e);
        QPainter p(this);
        p.fillRect(contentsRect(), isEnabled() ? colour : palette().color(QPalette::Window));
    }
    void mousePressEvent(QMouseEvent* e) override
    {
        if (e->button() == Qt::LeftButton && clicked) clicked();
    }
};

class HostDialog : public QDialog {
public:
    std::function<void(DialogEventKind, int32_t)> deliver;
    bool modeless = false;  // mouse buttons on the dialog itself are events
    explicit HostDialog(QWidget* owner) : QDialog(owner) {}

    // Escape and the close box are Cancel, Enter without a default button is nothing: the logic
    // decides whether the dialog ends.
    void reject() override { deliver(DialogEventKind::Cancel, kIdCancel); }
    void accept() override { deliver(DialogEventKind::Ok, kIdOk); }

protected:
    void mousePressEvent(QMouseEvent* e) override
    {
        if (!mouse(e)) QDialog::mousePressEvent(e);
    }
    void mouseReleaseEvent(QMouseEvent* e) override
    {
        if (!mouse(e)) QDialog::mouseReleaseEvent(e);
    }

private:
    // True when the button was a modeless dialog's event.
    bool mouse(QMouseEvent* e)
    {
        if (!modeless || (e->button() != Qt::LeftButton && e->button() != Qt::RightButton)) return false;
        deliver(DialogEventKind::Mouse, 0);
        return true;
    }
};

// Pixels of dialog units: a quarter of the mean character width, an eighth of the height.
struct Units {
    double cx, cy;
    int x(int du) const { return static_cast<int>(du * cx / 4.0 + 0.5); }
    int y(int du) const { return static_cast<int>(du * cy / 8.0 + 0.5); }
};

Units base_units(const QWidget& w)
{
    const QFontMetrics fm(w.font());
    const QString letters = QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz");
    return {fm.horizontalAdvance(letters) / 52.0, static_cast<double>(fm.height())};
}

// The widgets of one control; `widget` is the one placed (for a Scroll control, the holder of
// its two buttons).
struct Built {
    QWidget* widget = nullptr;
    QLabel* label = nullptr;
    QLineEdit* field = nullptr;
    QAbstractButton* button = nullptr;  // buttons, check boxes, radio buttons
    QGroupBox* group = nullptr;
    SwatchWidget* swatch = nullptr;
    QTabBar* tabs = nullptr;
};

class DialogHost {
public:
    DialogHost(QWidget* owner, DialogView& view, DialogLogic& logic)
        : view_(view), logic_(logic), dialog_(owner)
    {
        dialog_.setObjectName(QStringLiteral("dialog%1").arg(view.tmpl().id));
        dialog_.setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint |
                               Qt::WindowStaysOnTopHint);
        qt_prefer_japanese_glyphs(dialog_);
        dialog_.deliver = [this](DialogEventKind kind, int32_t id) { event(kind, id); };
        build();
        sync();
    }

    QDialog& dialog() { return dialog_; }
    void set_modeless()
    {
        dialog_.modeless = true;
        dialog_.setModal(false);
    }

    int run()
    {
        // The timer is the dialog's: it stops when the dialog ends.
        QTimer timer(&dialog_);
        if (view_.timer_ms > 0) {
            QObject::connect(&timer, &QTimer::timeout, [this] { event(DialogEventKind::Timer, 0); });
            timer.start(static_cast<int>(view_.timer_ms));
        }
        dialog_.exec();
        timer.stop();
        return result_ == kDialogGoOn ? 0 : result_;
    }

    // Shows the view model: every widget takes its control's state.
    void show_view() { sync(); }

private:
    void event(DialogEventKind kind, int32_t id)
    {
        if (result_ != kDialogGoOn) return;
        const int r = logic_.on_event(view_, {kind, id});
        sync();
        if (r != kDialogGoOn) {
            result_ = r;
            dialog_.done(r);
        }
    }

    void build()
    {
        const DialogTemplate& t = view_.tmpl();
        const Units u = base_units(dialog_);
        dialog_.setFixedSize(u.x(t.width), u.y(t.height));
        built_.resize(t.controls.size());
        // Frames first, so that they lie under what they surround.
        for (size_t i = 0; i < t.controls.size(); ++i)
            if (t.controls[i].kind == ControlKind::Group) make(i, u);
        for (size_t i = 0; i < t.controls.size(); ++i)
            if (t.controls[i].kind != ControlKind::Group) make(i, u);
        // A label just before a field is that field's label: its mnemonic moves to the field.
        for (size_t i = 0; i + 1 < t.controls.size(); ++i)
            if (built_[i].label && built_[i + 1].field) built_[i].label->setBuddy(built_[i + 1].field);
        bool focused = false;
        for (size_t i = 0; i < t.controls.size() && !focused; ++i) {
            QLineEdit* f = built_[i].field;
            if (f && view_.controls[i].enabled && view_.controls[i].visible && !f->isReadOnly()) {
                f->setFocus();
                f->selectAll();
                focused = true;
            }
        }
    }

    void make(size_t i, const Units& u)
    {
        const DialogControl& c = view_.tmpl().controls[i];
        const int32_t id = c.id;
        const QRect box(u.x(c.x), u.y(c.y), u.x(c.w), u.y(c.h));
        const QString name = QString::number(id);
        Built& b = built_[i];
        switch (c.kind) {
        case ControlKind::Static: {
            auto* label = new QLabel(&dialog_);
            label->setWordWrap(c.h >= 16);
            label->setAlignment(((c.flags & CtlRight) ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignVCenter);
            if (c.flags & CtlSunken) label->setFrameStyle(QFrame::Panel | QFrame::Sunken);
            b.label = label;
            b.widget = label;
            break;
        }
        case ControlKind::Field: {
            auto* field = new QLineEdit(&dialog_);
            field->setReadOnly((c.flags & CtlReadOnly) != 0);
            if (c.flags & CtlRight) field->setAlignment(Qt::AlignRight);
            QObject::connect(field, &QLineEdit::textEdited, [this, i, id](const QString& text) {
                view_.controls[i].text = text.toStdString();
                event(DialogEventKind::Changed, id);
            });
            // Enter or the focus moving on ends an edit.
            QObject::connect(field, &QLineEdit::editingFinished, [this, id] { event(DialogEventKind::FocusLost, id); });
            b.field = field;
            b.widget = field;
            break;
        }
        case ControlKind::Button: {
            auto* button = new QPushButton(&dialog_);
            button->setAutoDefault(false);
            button->setDefault((c.flags & CtlDefault) != 0);
            b.button = button;
            b.widget = button;
            break;
        }
        case ControlKind::CheckBox: b.widget = b.button = new QCheckBox(&dialog_); break;
        case ControlKind::Radio: {
            auto* radio = new QRadioButton(&dialog_);
            radio->setAutoExclusive(false);  // the logic checks and clears the group
            b.widget = b.button = radio;
            break;
        }
        case ControlKind::Group: b.widget = b.group = new QGroupBox(&dialog_); break;
        case ControlKind::Scroll: {
            auto* holder = new QWidget(&dialog_);
            const bool vertical = c.h >= c.w;
            QBoxLayout* layout = vertical ? static_cast<QBoxLayout*>(new QVBoxLayout(holder))
                                          : static_cast<QBoxLayout*>(new QHBoxLayout(holder));
            layout->setContentsMargins(0, 0, 0, 0);
            layout->setSpacing(0);
            auto arrow = [&](Qt::ArrowType type, DialogEventKind kind, const char* suffix) {
                auto* t = new QToolButton(holder);
                t->setArrowType(type);
                t->setAutoRepeat(true);
                t->setObjectName(name + QLatin1String(suffix));
                t->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
                QObject::connect(t, &QToolButton::clicked, [this, kind, id] { event(kind, id); });
                layout->addWidget(t);
            };
            arrow(vertical ? Qt::UpArrow : Qt::LeftArrow, DialogEventKind::LineUp, ".up");
            arrow(vertical ? Qt::DownArrow : Qt::RightArrow, DialogEventKind::LineDown, ".down");
            b.widget = holder;
            break;
        }
        case ControlKind::Tabs: {
            auto* tabs = new QTabBar(&dialog_);
            tabs->setExpanding(false);
            tabs->setUsesScrollButtons(true);
            QObject::connect(tabs, &QTabBar::currentChanged, [this, i, id](int index) {
                if (syncing_ || index < 0) return;
                view_.controls[i].selected = index;
                event(DialogEventKind::Tab, id);
            });
            b.widget = b.tabs = tabs;
            break;
        }
        case ControlKind::Swatch: {
            auto* swatch = new SwatchWidget(&dialog_);
            swatch->clicked = [this, id] { event(DialogEventKind::Clicked, id); };
            b.widget = b.swatch = swatch;
            break;
        }
        }
        if (b.button) {
            QObject::connect(b.button, &QAbstractButton::clicked, [this, id] {
                event(id == kIdOk ? DialogEventKind::Ok : id == kIdCancel ? DialogEventKind::Cancel
                                                                          : DialogEventKind::Clicked,
                      id);
            });
        }
        b.widget->setObjectName(name);
        b.widget->setGeometry(box);
    }

    // Shows the view model: every widget takes its control's state.
    void sync()
    {
        syncing_ = true;
        for (size_t i = 0; i < built_.size(); ++i) {
            const ControlState& s = view_.controls[i];
            Built& b = built_[i];
            const QString text = qtext(s.text);
            if (b.label) {
                const QString shown = b.label->buddy() ? text : strip_mnemonic(text);
                if (b.label->text() != shown) b.label->setText(shown);
            } else if (b.field) {
                if (b.field->text() != text) b.field->setText(text);
            } else if (b.button) {
                if (b.button->text() != text) b.button->setText(text);
                if (b.button->isCheckable()) b.button->setChecked(s.checked);
            } else if (b.group) {
                if (b.group->title() != strip_mnemonic(text)) b.group->setTitle(strip_mnemonic(text));
            } else if (b.swatch) {
                const QColor colour(static_cast<int>((s.colour >> 16) & 0xFF), static_cast<int>((s.colour >> 8) & 0xFF),
                                    static_cast<int>(s.colour & 0xFF));
                if (b.swatch->colour != colour) {
                    b.swatch->colour = colour;
                    b.swatch->update();
                }
            } else if (b.tabs) {
                bool same = b.tabs->count() == int(s.items.size());
                for (int k = 0; same && k < b.tabs->count(); ++k) same = b.tabs->tabText(k) == qtext(s.items[size_t(k)]);
                if (!same) {
                    while (b.tabs->count() > 0) b.tabs->removeTab(0);
                    for (const std::string& item : s.items) b.tabs->addTab(qtext(item));
                }
                if (b.tabs->currentIndex() != s.selected) b.tabs->setCurrentIndex(s.selected);
            }
            b.widget->setEnabled(s.enabled);
            b.widget->setVisible(s.visible);
        }
        if (dialog_.windowTitle() != qtext(view_.caption)) dialog_.setWindowTitle(qtext(view_.caption));
        syncing_ = false;
    }

    DialogView& view_;
    DialogLogic& logic_;
    HostDialog dialog_;
    std::vector<Built> built_;
    bool syncing_ = false;  // widgets being set from the view: their signals are no user action
    int result_ = kDialogGoOn;
};

// "MODEL(*.DMF;*.STL)" with "*.DMF;*.STL" as the toolkit's filter "MODEL(*.DMF;*.STL) (*.DMF *.STL)";
// the dialog shows only the description.
QString toolkit_filter(const FileFilter& f)
{
    QString patterns = qtext(f.patterns);
    patterns.replace(QLatin1Char(';'), QLatin1Char(' '));
    return qtext(f.description) + QStringLiteral(" (") + patterns.simplified() + QLatin1Char(')');
}

}  // namespace

int qt_dialog_run(QWidget* owner, DialogView& view, DialogLogic& logic)
{
    DialogHost host(owner, view, logic);
    return host.run();
}

namespace {

// The logic a modeless host sees: every action goes on to the platform, which decides.
struct ForwardLogic : DialogLogic {
    explicit ForwardLogic(std::function<void(const DialogEvent&)> d) : deliver(std::move(d)) {}
    std::function<void(const DialogEvent&)> deliver;
    void init(DialogView&) override {}
    int on_event(DialogView&, const DialogEvent& e) override
    {
        deliver(e);
        return kDialogGoOn;
    }
};

}  // namespace

struct QtModelessDialog::Host {
    Host(QWidget* owner, DialogView& view, std::function<void(const DialogEvent&)> deliver)
        : logic(std::move(deliver)), host(owner, view, logic)
    {
        host.set_modeless();
    }
    ForwardLogic logic;
    DialogHost host;
};

QtModelessDialog::QtModelessDialog(QWidget* owner, DialogView& view, std::function<void(const DialogEvent&)> deliver)
    : host_(std::make_unique<Host>(owner, view, std::move(deliver)))
{
}

QtModelessDialog::~QtModelessDialog() = default;

void QtModelessDialog::sync() { host_->host.show_view(); }

void QtModelessDialog::show(bool shown) { host_->host.dialog().setVisible(shown); }

void QtModelessDialog::move(int x, int y) { host_->host.dialog().move(x, y); }

void QtModelessDialog::detach()
{
    QDialog& d = host_->host.dialog();
    d.hide();
    d.setParent(nullptr);
}

namespace {

// The icons and kinds of a listing from the names and the kinds of entries alone. The toolkit's
// own provider reads the first bytes of a file whose name does not tell its kind, on the main
// thread: a read of /proc/kmsg never returns, and the window would hang.
class NameOnlyIconProvider : public QFileIconProvider {
public:
    using QFileIconProvider::icon;
    QIcon icon(const QFileInfo& info) const override
    {
        if (info.isRoot()) return QFileIconProvider::icon(Drive);
        return QFileIconProvider::icon(info.isDir() ? Folder : File);
    }
    QString type(const QFileInfo& info) const override
    {
        if (info.isDir()) return QStringLiteral("Folder");
        const QString suffix = info.suffix();
        return suffix.isEmpty() ? QStringLiteral("File") : suffix.toUpper() + QStringLiteral(" File");
    }
};

}  // namespace

int qt_file_dialog(QWidget* owner, const FileDialogRequest& request, FileDialogResult& result)
{
    // The folder goes in at construction: a dialog made without one lists the toolkit's remembered
    // folder first (shared by every program of the toolkit, /proc for instance) before it moves.
    QString folder = qtext(request.folder);
    folder.replace(QLatin1Char('\\'), QLatin1Char('/'));
    if (folder.isEmpty()) folder = QDir::currentPath();
    // The toolkit's dialogs list the folder they remember before the one they are given: the
    // last one of the process, else the one in a settings file that every program of the toolkit
    // shares (another program may have left /proc there). This program's dialogs keep their
    // settings apart, and each forgets its folder as it ends.
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope,
                       QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
                           QStringLiteral("/velmor"));
    QFileDialog dialog(owner, QString(), folder);
    struct ForgetFolder {
        QFileDialog& dialog;
        ~ForgetFolder() { dialog.setDirectory(QString()); }
    } forget{dialog};
    static NameOnlyIconProvider icons;
    dialog.setIconProvider(&icons);
    dialog.setObjectName(QStringLiteral("fileDialog"));
    dialog.setOption(QFileDialog::DontUseNativeDialog, true);
    dialog.setOption(QFileDialog::HideNameFilterDetails, true);
    dialog.setWindowFlag(Qt::WindowStaysOnTopHint, true);
    qt_prefer_japanese_glyphs(dialog);
    if (!request.title.empty()) dialog.setWindowTitle(qtext(request.title));
    const bool save = request.mode == FileDialogMode::Save;
    dialog.setAcceptMode(save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
    dialog.setFileMode(!save && request.must_exist ? QFileDialog::ExistingFile : QFileDialog::AnyFile);
    dialog.setOption(QFileDialog::DontConfirmOverwrite, !request.overwrite_prompt);
    dialog.setSizeGripEnabled(request.resizable);

    // The custom filter, when there is one, is number 0 and comes first.
    const bool custom = !request.custom.patterns.empty();
    QStringList filters, shown;
    if (custom) filters << toolkit_filter(request.custom), shown << qtext(request.custom.description).trimmed();
    for (const FileFilter& f : request.filters) filters << toolkit_filter(f), shown << qtext(f.description).trimmed();
    if (!filters.isEmpty()) dialog.setNameFilters(filters);
    qsizetype first = custom ? request.initial_filter : request.initial_filter - 1;
    if (first < 0 || first >= filters.size()) first = 0;

    if (!filters.isEmpty()) dialog.selectNameFilter(filters[first]);
    if (!request.file_name.empty()) dialog.selectFile(qtext(request.file_name));
    const std::pair<QFileDialog::DialogLabel, const std::string*> labels[] = {
        {QFileDialog::Accept, &request.ok_label},         {QFileDialog::Reject, &request.cancel_label},
        {QFileDialog::LookIn, &request.look_in_label},    {QFileDialog::FileName, &request.file_name_label},
        {QFileDialog::FileType, &request.file_type_label},
    };
    for (const auto& [label, text] : labels)
        if (!text->empty()) dialog.setLabelText(label, qtext(*text));

    if (dialog.exec() != QDialog::Accepted) return 0;
    const QStringList chosen = dialog.selectedFiles();
    if (chosen.isEmpty()) return 0;
    result.path = chosen.front().toStdString();
    // The dialog names the filter in use as it shows it: the description alone.
    const QString in_use = dialog.selectedNameFilter();
    qsizetype index = filters.indexOf(in_use);
    if (index < 0) index = shown.indexOf(in_use.trimmed());
    result.filter = static_cast<int32_t>(index < 0 ? 0 : custom ? index : index + 1);
    return 1;
}

int qt_colour_dialog(QWidget* owner, ColourRequest& request)
{
    // The chooser's custom colours are the toolkit's, shared by every chooser: they are set from
    // the request and read back, so the caller's copy is the one that lasts.
    for (int k = 0; k < 16; ++k) QColorDialog::setCustomColor(k, QColor::fromRgb(request.custom[k] & 0xFFFFFFu));
    QColorDialog dialog(QColor::fromRgb(request.colour & 0xFFFFFFu), owner);
    dialog.setObjectName(QStringLiteral("colourDialog"));
    dialog.setOption(QColorDialog::DontUseNativeDialog, true);
    dialog.setWindowFlag(Qt::WindowStaysOnTopHint, true);
    const bool chosen = dialog.exec() == QDialog::Accepted;
    for (int k = 0; k < 16; ++k) request.custom[k] = QColorDialog::customColor(k).rgb() & 0xFFFFFFu;
    if (!chosen) return 0;
    request.colour = dialog.selectedColor().rgb() & 0xFFFFFFu;
    return 1;
}
