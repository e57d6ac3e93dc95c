#pragma once

#include <functional>
#include <vector>

class QAbstractButton;
class QButtonGroup;
class QObject;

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

/// Makes `buttons` one choice, the one way every choice drawn as segments or rows is wired: an exclusive group owned
/// by `owner`, the button at `chosen` checked (none when out of range), keyed as one choice (`keyAsOneChoice`), and
/// `onChoose` told the index of the button the user chooses (a click, Space, an arrow key), also when it is the
/// chosen one already; checking a button from code tells it nothing.
QButtonGroup* oneChoice(QObject& owner, const std::vector<QAbstractButton*>& buttons, int chosen,
                        std::function<void(int)> onChoose);

} // namespace qm::kit
