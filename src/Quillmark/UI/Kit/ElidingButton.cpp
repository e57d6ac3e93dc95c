#include "Quillmark/UI/Kit/ElidingButton.hpp"

#include <QFontMetrics>
#include <QFontMetricsF>

#include "Quillmark/UI/Kit/Buttons.hpp"
#include "Quillmark/UI/Kit/Labels.hpp"

namespace qm::kit {

QString fittedTitle(const QFont& font, int room, const QString& before, const QString& name, const QString& after) {
    const QFontMetrics metrics(font);
    const QString whole = before + isolatedName(name) + after;
    if (QFontMetricsF(font).horizontalAdvance(whole) <= room)
        return whole;
    const int forName = std::max(0, room - metrics.horizontalAdvance(before + after));
    const QString shortened = metrics.elidedText(name, Qt::ElideMiddle, forName);
    // A name with no room at all is only the ellipsis, so the verb still reads. What is left of the name is set
    // apart on its own: the ending after it stays in its place.
    return before + (shortened.isEmpty() ? QStringLiteral("…") : isolatedName(shortened)) + after;
}

ElidingToolButton* nameSegment(const QString& name) {
    auto* segment = new ElidingToolButton;
    segment->setTitle({}, name, {});
    segment->setToolTipWhenShortened();
    segment->setAccessibleName(oneLine(name));
    segment->setMaximumWidth(nameSegmentWidth);
    segment->setCheckable(true);
    segment->setAutoRaise(false);
    // The style draws no focus a person sees on a tool button.
    markKeyboardFocus(*segment);
    return segment;
}

} // namespace qm::kit
