#pragma once

#include "Quillmark/UI/Kit/Fonts.hpp"

#include <QString>

#include <string>

class QLabel;
class QBoxLayout;

namespace qm::kit {

class ElidedLabel;
class WrappingLabel;

// The label makers every screen uses. Each returns a new wrapping, plain-text `WrappingLabel` (text that holds a
// user's, a file's or a server's words is never read as markup) that gives way horizontally before its neighbours,
// breaks a word longer than its line, and asks for the height its wrapped text needs. Colours are palette roles, so
// they follow light and dark. A text that must stay on one line is an `ElidedLabel`.

/// Secondary colour, 11.5 points.
QLabel* captionLabel(const QString& text);
/// A caption that asks for the width of its whole text on one line and wraps only when it gets less: a line
/// centred under a page.
WrappingLabel* centredCaption(const QString& text);
/// Monospaced 11.5 points, selectable.
QLabel* codeLabel(const QString& text);
/// Secondary colour at the given size.
QLabel* secondaryLabel(const QString& text, double size);
/// Label colour at the given size and weight.
QLabel* makeLabel(const QString& text, double size, Weight weight);
/// 13 points regular.
QLabel* bodyLabel(const QString& text);
/// 26 points bold: the welcome and tour pages.
QLabel* largeTitleLabel(const QString& text);
/// 20 points bold: sheet titles.
QLabel* titleLabel(const QString& text);
/// 14 points semibold: section headings.
QLabel* headingLabel(const QString& text);
/// A one-line label in the label colour at the given size and weight that shortens its text with "…" (at the end,
/// or in the middle for names, versions and paths) where there is no room, and shows line breaks as spaces.
ElidedLabel* oneLineLabel(const QString& text, double size, Weight weight = Weight::regular,
                          Qt::TextElideMode mode = Qt::ElideRight);
/// The same in the secondary colour.
ElidedLabel* secondaryOneLineLabel(const QString& text, double size, Qt::TextElideMode mode = Qt::ElideRight);

/// UTF-8 text as a QString.
inline QString qs(const std::string& text) {
    return QString::fromStdString(text);
}

/// A user's name set apart from the words around it (`text::isolated`), for a title or tool tip the kit puts
/// together itself; our sentences take names through `text::sentence`.
QString isolatedName(const QString& name);

/// A tooltip that shows `text` exactly, whatever it holds (Qt reads tooltips as rich text when they look like it),
/// its paragraphs laid out in the windows' direction whatever letter they start with.
QString plainToolTip(const QString& text);
/// A title for a button or an action: "&" doubled, so the text shows as written and makes no mnemonic.
QString actionTitle(const QString& text);

/// Makes every widget arranged in the layout now fill the layout's width (widgets added later are not affected).
void stretchArrangedSubviews(QBoxLayout& layout);

} // namespace qm::kit
