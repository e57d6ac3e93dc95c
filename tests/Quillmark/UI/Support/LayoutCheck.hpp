#pragma once

#include <QRect>

#include <ostream>
#include <string>
#include <vector>

class QWidget;

namespace qm::testing {

/// What a person would see broken in a shown window, one sentence per fault (empty when the layout holds):
/// - a visible label or button whose text needs more room than it gets: a one-line text wider or taller than its
///   widget, a wrapping text taller than its widget at its width or with a word wider than it. A widget that
///   shortens its text with "…" by design (the `qmElides` property) only needs room for one line and for what it
///   never shortens; a bezelled push button whose title all but touches its bezel;
/// - a visible widget cut off by an ancestor or lying outside its window (content a scroll area scrolls in that
///   direction may lie outside it); a scroll area that can't scroll sideways whose content is wider than it;
/// - two visible texts (labels, buttons) drawn over each other;
/// - a sheet (a window-modal dialog) leaving its window's content area (inside its title bar, below its menu bar;
///   a sheet of a sheet, the window beneath both), or any dialog reaching above or below its screen's free area.
/// Lays the window out first, as a person would see it after the pending layout requests ran.
std::vector<std::string> layoutProblems(QWidget& window);

/// "window/parent/widget" by object names, class names where a widget has none.
std::string pathOf(const QWidget& widget, const QWidget& window);

/// `text` on one line (line breaks written as \n), cut to `most` characters with "..." for a problem report.
std::string shortText(const QString& text, int most = 40);

/// The part of `widget` a person sees, in `window`'s coordinates: its rectangle cut by its ancestors.
QRect seenRect(const QWidget& widget, const QWidget& window);

/// Checks `window` with `layoutProblems`, failing the calling test once per problem, and saves its picture as
/// <build>/screenshots/<screenshot>.png either way; then measures its texts in the light and the dark palette with
/// `contrastProblemsInLightAndDark` (PaintedContrast.hpp) and walks it with `accessibilityProblems` and
/// `keyboardProblems` (AccessCheck.hpp), so every screen and sheet whose layout is checked is also checked for
/// weak sight, the keyboard and assistive tools; and `namesOutsideIsolates` (NamesSetApart.hpp): every text it shows
/// or tells keeps a right-to-left or direction-controlled name set apart, so no sentence a name goes into is turned
/// around.
void expectWholeLayout(QWidget& window, const std::string& screenshot);

/// A name a real user can give an app, a track or a file, and what it is called in a test's messages; `track`, when
/// not empty, is the name the screens' tracks take beside it (a right-to-left app with a right-to-left track).
struct HostileName {
    std::string label;
    std::string text;
    std::string track;
};

/// Test names read a hostile name by its label.
inline void PrintTo(const HostileName& name, std::ostream* out) {
    *out << name.label;
}

/// The names every screen must show whole or elide on purpose: 300 characters of words, 300 characters without a
/// break, right-to-left text (with a right-to-left track beside it), markup, a line break from an imported history,
/// 80 characters (the longest a rename keeps), and an app and a track whose names hold RIGHT-TO-LEFT OVERRIDE
/// between Latin letters, as a name read from a project or an imported history may.
const std::vector<HostileName>& hostileNames();

} // namespace qm::testing
