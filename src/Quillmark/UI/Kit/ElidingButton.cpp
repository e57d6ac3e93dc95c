#include "Quillmark/UI/Kit/ElidingButton.hpp"

namespace qm::kit {

QString fittedTitle(const QFontMetrics& metrics, int room, const QString& before, const QString& name,
                    const QString& after) {
    const QString whole = before + name + after;
    if (metrics.horizontalAdvance(whole) <= room)
        return whole;
    const int forName = std::max(0, room - metrics.horizontalAdvance(before + after));
    const QString shortened = metrics.elidedText(name, Qt::ElideMiddle, forName);
    // A name with no room at all is only the ellipsis, so the verb still reads.
    return before + (shortened.isEmpty() ? QStringLiteral("…") : shortened) + after;
}

} // namespace qm::kit
