#pragma once

#include "Quillmark/UI/Kit/Fonts.hpp"

#include <QString>

#include <string>

class QLabel;
class QBoxLayout;

namespace qm::kit {

// The label makers every screen uses. Each returns a new wrapping, plain-text label (text that holds a user's,
// a file's or a server's words is never read as markup) that gives way horizontally before its neighbours.
// Colours are palette roles, so they follow light and dark.

/// Secondary colour, 11.5 points.
QLabel* captionLabel(const QString& text);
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

/// UTF-8 text as a QString.
inline QString qs(const std::string& text) {
    return QString::fromStdString(text);
}

/// A tooltip that shows `text` exactly, whatever it holds (Qt reads tooltips as rich text when they look like it).
QString plainToolTip(const QString& text);
/// A title for a button or an action: "&" doubled, so the text shows as written and makes no mnemonic.
QString actionTitle(const QString& text);

/// Makes every widget arranged in the layout now fill the layout's width (widgets added later are not affected).
void stretchArrangedSubviews(QBoxLayout& layout);

} // namespace qm::kit
