// The dialogs on the display: one generic host that builds a modal dialog from a template and
// shows its view model, and the common file dialog (the toolkit's own, not the desktop's, so that
// its OK button can carry the program's label and its filters match names in any case).
#pragma once
#include <functional>
#include <memory>

#include "platform/dialog.h"

class QWidget;

// Runs the dialog modally over `owner`; returns the code with which the logic ended it.
int qt_dialog_run(QWidget* owner, DialogView& view, DialogLogic& logic);

// A modeless dialog over `owner`, made hidden from the view. Every user action, Ok, Cancel,
// Escape and the close box included, goes to `deliver`, which hands it to the logic and hides
// the dialog when the logic ends it; a mouse button pressed or released on the dialog itself
// is a Mouse event. The view must outlive the dialog.
class QtModelessDialog {
public:
    QtModelessDialog(QWidget* owner, DialogView& view, std::function<void(const DialogEvent&)> deliver);
    ~QtModelessDialog();
    QtModelessDialog(const QtModelessDialog&) = delete;
    QtModelessDialog& operator=(const QtModelessDialog&) = delete;
    // Shows the view again.
    void sync();
    void show(bool shown);
    // Moves the outer top-left corner to a screen point.
    void move(int x, int y);
    // Hides it and lets go of the owner, so that the owner's end does not take it along.
    void detach();

private:
    struct Host;
    std::unique_ptr<Host> host_;
};

// Returns 1 with `result` filled when a file was chosen, else 0.
int qt_file_dialog(QWidget* owner, const FileDialogRequest& request, FileDialogResult& result);

// The toolkit's colour chooser (not the desktop's), topmost; 1 with request.colour set when a
// colour was chosen, else 0. The custom colours go in and come back in request.custom.
int qt_colour_dialog(QWidget* owner, ColourRequest& request);

// Japanese texts of the widget and its children in the Japanese forms of the CJK glyphs,
// whatever language the desktop has.
void qt_prefer_japanese_glyphs(QWidget& w);

// The object names the widgets carry, for tests that drive the dialogs: "dialog<id>" for the
// dialog, the control identifier in decimal for each control ("<id>.up" and "<id>.down" for the
// buttons of a Scroll control).
