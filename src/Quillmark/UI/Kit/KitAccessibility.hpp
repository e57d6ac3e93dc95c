#pragma once

#include <QAccessible>
#include <QString>

#include <optional>

class QWidget;

namespace qm::kit {

/// A kit view that tells assistive tools what it is: the factory asks the view, so it knows none of them (the
/// progress ring, the step pills, file cards, the drop zone and problem cards each describe themselves).
class AccessibleView {
public:
    virtual ~AccessibleView() = default;

    /// What the view is to assistive tools.
    virtual QAccessible::Role accessibleRole() const = 0;
    /// What is read as its value ("13 percent", "Done"); none: what Qt would tell. A progress indicator also gives it
    /// as its description: a value through Qt's value interface would have the desktop bridge offer Increase and
    /// Decrease, which a screen reader's user can't do to a release's progress.
    virtual std::optional<QString> accessibleValueText() const { return std::nullopt; }
    /// Whether an assistive tool may press it, and what the press does.
    virtual bool takesAccessiblePress() const { return false; }
    virtual void accessiblePress() {}
};

/// Installs, once per process, what tells assistive tools about the app's views: the factory that gives the kit's
/// own views (`AccessibleView`) their roles and values (the progress ring's "13 percent", file cards as buttons that
/// show the file, the drop zone and problem cards as groups), progress bars their value as text, lists and tables
/// one focus (`accessibleItemView`), a scroll area's viewport no focus of its own (a text box's), combo boxes named by
/// their label rather than their value, images nobody named left out as decoration, and buttons the
/// `setAccessibleRole`/`setAccessibleSelected` below describe; and a watch that hands every tool tip on as a plain-text
/// description (a tool tip is written as HTML so it wraps). The program installs it at start; the kit's views call it
/// too.
void installKitAccessibility();

/// What `widget` is to assistive tools when its class says otherwise (a segment that is a page tab).
void setAccessibleRole(QWidget& widget, QAccessible::Role role);
/// The role `setAccessibleRole` gave `widget`; none: it was told none.
std::optional<QAccessible::Role> toldAccessibleRole(const QWidget& widget);
/// Marks one choice of a row of button choices as the selected one (a state, not a description).
void setAccessibleSelected(QWidget& widget, bool selected);

} // namespace qm::kit
