#pragma once

#include <QAccessible>

class QWidget;

namespace qm::kit {

/// Installs, once per process, what tells assistive tools about the app's views: the factory that gives the kit's
/// own views their roles and values (the progress ring's value 0–100 and "13 percent", file cards as buttons that
/// show the file, the drop zone and problem cards as groups), combo boxes named by their label rather than their
/// value, images nobody named left out as decoration, and buttons the `setAccessibleRole`/`setAccessibleSelected` below describe; and a watch that hands every
/// tool tip on as a plain-text description (a tool tip is written as HTML so it wraps). The program installs it at
/// start; the kit's views call it too.
void installKitAccessibility();

/// What `widget` is to assistive tools when its class says otherwise (a segment that is a page tab).
void setAccessibleRole(QWidget& widget, QAccessible::Role role);
/// Marks one choice of a row of button choices as the selected one (a state, not a description).
void setAccessibleSelected(QWidget& widget, bool selected);

} // namespace qm::kit
