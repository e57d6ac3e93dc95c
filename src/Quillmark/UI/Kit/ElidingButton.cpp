#include "Quillmark/UI/Kit/ElidingButton.hpp"

#include <QFontMetrics>
#include <QFontMetricsF>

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

} // namespace qm::kit
