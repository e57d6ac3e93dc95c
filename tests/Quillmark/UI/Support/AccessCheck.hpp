#pragma once

#include <string>
#include <vector>

class QWidget;

namespace qm::testing {

/// Where the keyboard rests in a shown window now, as a rebuild or a wait left it: on a named control that shows the
/// kit's focus mark (a text box framed by a card: the card's ring), never on something hidden, unnamed or undrawn.
/// Nothing with the focus passes. The focus is taken off the control for a moment to see its mark, and given back.
std::vector<std::string> restingFocusProblems(QWidget& window);

/// What a person working by keyboard alone would find broken in a shown window, one sentence per fault. It first
/// checks where the keyboard rests (`restingFocusProblems`), then walks
/// the window as such a person does, from the window itself with Tab (Ctrl+Tab out of a text box), once round:
/// - every enabled control that takes Tab is reached, and the walk goes top to bottom, leading to trailing;
/// - Tab never stops on something hidden, zero-sized or unnamed, nor on a scroll area of its own;
/// - Tab leaves every control and table, Ctrl+Tab and Shift+Ctrl+Tab every text box;
/// - Return presses every push or tool button Tab stops on (choices and switches aside), before any key of the
///   window and instead of a dialog's default button (nothing acts: the button's signals are held);
/// - every stop shows a focus mark a person sees; a text box framed by a card shows it as the card's ring (its
///   caret is too thin to tell), a bare one only by its caret;
/// - a group of choices (an exclusive button group, auto-exclusive radio buttons) is entered on the chosen one.
/// Focus moves while it walks; nothing is typed into the window but Tab, and Return on the buttons.
std::vector<std::string> keyboardProblems(QWidget& window);

/// What assistive tools are told wrongly about a shown window, from its accessibility tree
/// (`QAccessible::queryAccessibleInterface`): every control that takes focus or acts has a non-empty name and a
/// role fitting a control, a name set on a widget is the name told, a shown image has a name, no name or
/// description carries HTML, a window with a title is told as a window (an alert as an alert), a button can be
/// pressed, a choice of a group is a radio button (or page tab) telling whether it is chosen, no list has a blank
/// item, a shortened label is read whole and has a tool tip, nothing offers Increase and Decrease for a value that
/// can't be changed (a progress indicator), a window isn't named by a sentence (a panel by its message), only what has
/// the keyboard is told as focused (not a list's current item while the keyboard is elsewhere or the list is hidden,
/// not a text box's viewport), and within each parent the shown children a screen reader reads (controls, texts and
/// what holds them) come in reading order: a sibling wholly above another, or on its line and on its leading side, is
/// heard first.
std::vector<std::string> accessibilityProblems(QWidget& window);

} // namespace qm::testing
