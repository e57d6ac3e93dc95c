#pragma once

class QButtonGroup;

namespace qm::kit {

/// Makes the buttons of an exclusive group one choice for the keyboard and assistive tools, as a radio group is:
/// - Tab stops once, on the chosen button (the first one while none is chosen);
/// - the arrow keys choose the next or previous button, as a click on it would, and take the focus there;
/// - whatever checks a button (a click, code, a rebuild) moves the Tab stop with it, and the focus when the group
///   had it;
/// - each button is a radio button with its checked state to assistive tools, unless it was told otherwise (a tab
///   bar's page tabs).
/// Call it once the group holds its buttons; it lives as long as the group.
void keyAsOneChoice(QButtonGroup& group);

} // namespace qm::kit
