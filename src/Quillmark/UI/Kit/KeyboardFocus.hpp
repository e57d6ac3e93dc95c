#pragma once

#include <QPointer>
#include <QWidget>

class QPushButton;

namespace qm::kit {

/// Lets Ctrl+Tab and Shift+Ctrl+Tab move the focus out of a text box that keeps Tab for a tab character, as
/// everywhere on this desktop.
void letControlTabLeave(QWidget& textBox);

/// Puts the views laid out under `root` back in reading order after a rebuild added some at the end: the order
/// assistive tools read a parent's children in, and the Tab chain, follow the layouts again, top to bottom and
/// leading to trailing. Views outside every layout (overlays) keep their places.
void keepReadingOrder(QWidget& root);

/// Makes `button` the primary control of its view while it shows, as a prominent or default button is: the one a
/// rebuild or a new screen gives the keyboard (the progress screen's "Check with Apple Now").
void markPrimary(QPushButton& button);

/// Names where the keyboard waits in `view` while no primary control shows: a named control that draws the kit's
/// focus mark (the progress ring while nothing can be pressed), rather than the first control in reading order. A
/// rebuild that shows a primary control moves the keyboard from there to it.
void setFocusRest(QWidget& view, QWidget& rest);

/// Gives the primary control of `view` the focus when its window's focus went with a view that was replaced: it is
/// on nothing, on the window itself, on something hidden, or on `view` where `view` takes no focus of its own. The
/// primary control is the view's shown, enabled prominent, default or marked primary button, else its focus rest,
/// else its first control in reading order; `view` itself when it takes focus. Focus a person put elsewhere stays
/// there.
void focusIfLost(QWidget& view);

/// Gives the primary control of `view`, a view that replaces the one the window's focus was in, the focus: the one
/// `focusIfLost` would choose. In a window without the keyboard (under a sheet) it is where the keyboard goes when the
/// window has it again, rather than the window's first control.
void focusReplacement(QWidget& view);

/// Keeps the control that takes the keyboard in view in every scroll area it lies in, however the keyboard came
/// there: Qt scrolls to it only when Tab moves within the area, not from a control outside it (History's table to
/// its notes) nor when a rebuild or a new screen gives it the focus. One for the whole run, made by the shell.
class FocusInView final : public QObject {
public:
    explicit FocusInView(QObject* parent = nullptr);
};

/// Held while a view rebuilds parts of itself: when it ends, the view's reading order is put back
/// (`keepReadingOrder`), and a focus the rebuild took (the control that had it is gone, hidden or disabled, and Qt
/// passed the focus on to whatever came next) goes to the view's primary button; with none shown the focus waits on
/// the view's focus rest (else its first control) until a later rebuild shows one, as while a step is working, so it
/// never rests on something unnamed or undrawn. This holds also while another window (a sheet) has the keyboard: the
/// view's window gets it back there. A focus lost some other way is given back as `focusIfLost` does, however the
/// rebuild returned.
class Rebuilding {
public:
    explicit Rebuilding(QWidget& view);
    ~Rebuilding();
    Rebuilding(const Rebuilding&) = delete;
    Rebuilding& operator=(const Rebuilding&) = delete;

private:
    QWidget& view_;
    bool hadFocus_ = false;     // a control inside the view had the focus as the rebuild began
    QPointer<QWidget> focused_; // that control, while it lives
};

} // namespace qm::kit
