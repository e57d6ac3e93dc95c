/*
 * Builds the kit's labels and prepares strings for places where Qt would read characters in them
 * as instructions. Most wrapping makers end in `wrappingLabel`, the titled and body ones by way of
 * `makeLabel`, while both one-line makers go through `oneLineLabel`. Nothing is shared between
 * calls. No maker passes a parent, so the caller must give the label one, usually by adding it to
 * a layout.
 */
#include "Quillmark/UI/Kit/Labels.hpp"

#include "Platform/Text/Isolation.hpp"
#include "Quillmark/UI/Kit/ElidedLabel.hpp"
#include "Quillmark/UI/Kit/WrappingLabel.hpp"

#include <QBoxLayout>
#include <QGuiApplication>
#include <QLabel>
#include <QTextDocument>

namespace qm::kit {

namespace {

QLabel* wrappingLabel(const QString& text, const QFont& font, QPalette::ColorRole role, bool selectable) {
    auto* label = new WrappingLabel(text);
    label->setFont(font);
    label->setForegroundRole(role);
    // Selecting by mouse alone gives a QLabel click focus but not Tab focus, so keyboard users
    // aren't stopped at it.
    label->setTextInteractionFlags(selectable ? Qt::TextSelectableByMouse : Qt::NoTextInteraction);
    return label;
}

} // namespace

QLabel* captionLabel(const QString& text) {
    return wrappingLabel(text, systemFont(11.5), QPalette::PlaceholderText, false);
}

// Built apart from `wrappingLabel`, which returns a plain `QLabel` without `setPrefersOneLine`;
// font and colour must be kept in step with `captionLabel` by hand.
WrappingLabel* centredCaption(const QString& text) {
    auto* label = new WrappingLabel(text);
    label->setFont(systemFont(11.5));
    label->setForegroundRole(QPalette::PlaceholderText);
    label->setTextInteractionFlags(Qt::NoTextInteraction);
    label->setPrefersOneLine(true);
    return label;
}

QLabel* codeLabel(const QString& text) {
    return wrappingLabel(text, monospacedFont(11.5), QPalette::WindowText, true);
}

QLabel* secondaryLabel(const QString& text, double size) {
    return wrappingLabel(text, systemFont(size), QPalette::PlaceholderText, false);
}

QLabel* makeLabel(const QString& text, double size, Weight weight) {
    return wrappingLabel(text, systemFont(size, weight), QPalette::WindowText, false);
}

QLabel* bodyLabel(const QString& text) {
    return makeLabel(text, 13, Weight::regular);
}

QLabel* largeTitleLabel(const QString& text) {
    return makeLabel(text, 26, Weight::bold);
}

QLabel* titleLabel(const QString& text) {
    return makeLabel(text, 20, Weight::bold);
}

QLabel* headingLabel(const QString& text) {
    return makeLabel(text, 14, Weight::semibold);
}

ElidedLabel* oneLineLabel(const QString& text, double size, Weight weight, Qt::TextElideMode mode) {
    auto* label = new ElidedLabel(mode);
    label->setFont(systemFont(size, weight));
    label->setForegroundRole(QPalette::WindowText);
    label->setFullText(text);
    return label;
}

ElidedLabel* secondaryOneLineLabel(const QString& text, double size, Qt::TextElideMode mode) {
    auto* label = oneLineLabel(text, size, Weight::regular, mode);
    // Replaces the label colour `oneLineLabel` has just set.
    label->setForegroundRole(QPalette::PlaceholderText);
    return label;
}

QString isolatedName(const QString& name) {
    return qs(text::isolated(name.toStdString()));
}

QString plainToolTip(const QString& text) {
    // No text, no tool tip: an empty paragraph would still show, and be read out.
    if (text.trimmed().isEmpty())
        return {};
    // Each paragraph in the windows' direction, as labels lay theirs out: Qt would take it from the first strong
    // letter, even one inside an isolated name, and set a sentence that starts with a Hebrew name right to left.
    const QString paragraph = QGuiApplication::layoutDirection() == Qt::RightToLeft ? QStringLiteral("<p dir='rtl'>")
                                                                                    : QStringLiteral("<p dir='ltr'>");
    // Qt has already escaped any markup in `text`, so the replacement meets only the paragraph
    // tags Qt itself wrote.
    return Qt::convertFromPlainText(text, Qt::WhiteSpaceNormal).replace(QLatin1String("<p>"), paragraph);
}

// Apply once, last: "Q&A" becomes "Q&&A" and shows as "Q&A", but a second pass would show "Q&&A".
QString actionTitle(const QString& text) {
    QString doubled = text;
    doubled.replace(QLatin1Char('&'), QLatin1String("&&"));
    return doubled;
}

void stretchArrangedSubviews(QBoxLayout& layout) {
    for (int i = 0; i < layout.count(); ++i) {
        auto* item = layout.itemAt(i);
        // Stretches and nested layouts have no widget and keep their alignment.
        if (item->widget() != nullptr)
            item->setAlignment(Qt::Alignment());
    }
    // Setting an item's alignment directly doesn't tell the layout, which would go on using its
    // cached geometry.
    layout.invalidate();
}

} // namespace qm::kit
