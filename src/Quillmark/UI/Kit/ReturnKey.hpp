#pragma once

namespace qm::kit {

/// Return (and Enter) presses the button that has the keyboard, in every window, as in Qt's own dialogs: before a
/// key of its window (a screen's Return for the button it waits on) and instead of a dialog's default button, which
/// Return presses while no such button has the keyboard. A button that is a choice or a switch (checkable) takes
/// no Return: there it confirms the sheet as from any other control. Installed once for the run by the program's
/// main (and the UI tests' main); a second call does nothing.
void installReturnKey();

} // namespace qm::kit
