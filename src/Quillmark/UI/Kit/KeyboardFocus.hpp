#pragma once

class QWidget;

namespace qm::kit {

/// Lets Ctrl+Tab and Shift+Ctrl+Tab move the focus out of a text box that keeps Tab for a tab character, as
/// everywhere on this desktop.
void letControlTabLeave(QWidget& textBox);

/// Puts the views laid out under `root` back in reading order after a rebuild added some at the end: the order
/// assistive tools read a parent's children in, and the Tab chain, follow the layouts again, top to bottom and
/// leading to trailing. Views outside every layout (overlays) keep their places.
void keepReadingOrder(QWidget& root);

/// Gives the primary control of `view` the focus when its window's focus went with a view that was replaced: it is
/// on nothing, on the window itself or on something hidden. The primary control is the view's shown, enabled
/// prominent button, else its first control in reading order; `view` itself when it takes focus. Focus a person
/// put elsewhere stays there.
void focusIfLost(QWidget& view);

/// Held while a view rebuilds parts of itself: when it ends, the view's reading order is put back
/// (`keepReadingOrder`) and a focus that went with a replaced part goes to the view's primary control
/// (`focusIfLost`), however the rebuild returned.
class Rebuilding {
public:
    explicit Rebuilding(QWidget& view) : view_(view) {}
    ~Rebuilding();
    Rebuilding(const Rebuilding&) = delete;
    Rebuilding& operator=(const Rebuilding&) = delete;

private:
    QWidget& view_;
};

} // namespace qm::kit
