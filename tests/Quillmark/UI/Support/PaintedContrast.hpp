#pragma once

#include <QPalette>

#include <string>
#include <vector>

class QWidget;

namespace qm::testing {

/// What a person with weak sight couldn't read in a shown window, one sentence per fault, measured on the window as
/// it is painted: a text of an enabled widget, not part of a picture, standing less than 4.5:1 (WCAG's ratio; 3:1
/// for large text: 24 pixels, or 18.7 bold) apart from what is painted under it, its colour and the background
/// rounded as the screen shows them. The background is the colour most pixels of the text's box have, whatever
/// fills lie under it. Also a button known by its picture alone (no title beside it) whose picture's strokes stand
/// less than 3:1 apart from what is painted under the button, and a choice drawn as segments (an exclusive button
/// group of buttons that are neither radio buttons nor check boxes) whose chosen button's fill stands less than 3:1
/// apart from an unchosen one's.
std::vector<std::string> contrastProblems(QWidget& window);

/// `contrastProblems` in the palette the window shows, then after the application switches to `darkPalette()`
/// while it shows, then after it switches back: each problem says in which. The palette is the one it was after.
std::vector<std::string> contrastProblemsInLightAndDark(QWidget& window);

/// A dark palette as a desktop's dark appearance gives one.
QPalette darkPalette();

} // namespace qm::testing
