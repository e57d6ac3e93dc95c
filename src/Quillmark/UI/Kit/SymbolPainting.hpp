#pragma once

#include <QColor>
#include <QPainter>
#include <QPainterPath>
#include <QPen>

#include <cmath>
#include <string_view>
#include <utility>
#include <vector>

// What the symbol painters share (inside the kit only): every symbol is painted into the unit square (0,0)–(1,1),
// y down, in one tint; inner marks of filled symbols are painted white.
namespace qm::kit::symbols {

/// Paints one symbol into the unit square. `tint` is the symbol's colour.
using SymbolPainter = void (*)(QPainter& p, const QColor& tint);

inline QPen strokePen(const QColor& colour, double width) {
    QPen pen(colour, width);
    pen.setCapStyle(Qt::RoundCap);
    pen.setJoinStyle(Qt::RoundJoin);
    return pen;
}

inline void stroke(QPainter& p, const QColor& colour, double width, const QPainterPath& path) {
    p.setPen(strokePen(colour, width));
    p.setBrush(Qt::NoBrush);
    p.drawPath(path);
}

inline void fill(QPainter& p, const QColor& colour, const QPainterPath& path) {
    p.setPen(Qt::NoPen);
    p.setBrush(colour);
    p.drawPath(path);
}

inline void filledDisc(QPainter& p, const QColor& colour) {
    p.setPen(Qt::NoPen);
    p.setBrush(colour);
    p.drawEllipse(QRectF(0.04, 0.04, 0.92, 0.92));
}

/// A gear of eight teeth around the square's centre: tips at `outer`, roots at `inner`, no hub.
inline QPainterPath gearOutline(double outer, double inner) {
    QPainterPath gear;
    constexpr int teeth = 8;
    for (int i = 0; i < teeth * 2; ++i) {
        const double angle = (i * M_PI) / teeth;
        const double next = ((i + 1) * M_PI) / teeth;
        const double radius = (i % 2 == 0) ? outer : inner;
        const QPointF a(0.5 + radius * std::cos(angle), 0.5 + radius * std::sin(angle));
        const QPointF b(0.5 + radius * std::cos(next), 0.5 + radius * std::sin(next));
        if (i == 0)
            gear.moveTo(a);
        else
            gear.lineTo(a);
        gear.lineTo(b);
    }
    gear.closeSubpath();
    return gear;
}

/// The symbols the Settings window brought (SymbolsSettings.cpp), by name.
const std::vector<std::pair<std::string_view, SymbolPainter>>& settingsPainters();

} // namespace qm::kit::symbols
