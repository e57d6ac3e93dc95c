/*
 * Paints the rounded symbol badge in layers: the shadow, the colour fill and then the symbol on
 * top. The widget's size is fixed at construction from the badge size plus room for the shadow, so
 * later changes of symbol or colours only need a repaint.
 */
#include "SettingsUI/SettingsIconBadge.hpp"

#include "Quillmark/UI/Kit/Palette.hpp"
#include "Quillmark/UI/Kit/Symbols.hpp"

#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>

#include <cmath>

namespace qm {

SettingsIconBadge::SettingsIconBadge(std::string symbol, std::vector<QColor> colors, double size, double cornerRadius,
                                     QWidget* parent)
    : QWidget(parent), symbol_(std::move(symbol)), colors_(std::move(colors)), size_(size),
      cornerRadius_(cornerRadius) {
    // The room is added on both sides: a badge of 26 gives a widget of 30 by 30.
    const int side = static_cast<int>(std::lround(size)) + 2 * shadowRoom;
    setFixedSize(side, side);
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void SettingsIconBadge::setSymbol(std::string symbol) {
    // An unchanged symbol asks for no repaint.
    if (symbol == symbol_)
        return;
    symbol_ = std::move(symbol);
    update();
}

void SettingsIconBadge::setColors(std::vector<QColor> colors) {
    if (colors == colors_)
        return;
    colors_ = std::move(colors);
    update();
}

QRectF SettingsIconBadge::badgeRect() const {
    return {static_cast<double>(shadowRoom), static_cast<double>(shadowRoom), size_, size_};
}

// The result is never empty, which paintEvent() relies on when it takes the last colour and the
// first.
std::vector<QColor> SettingsIconBadge::paintedColors(const std::vector<QColor>& colors) {
    return colors.empty() ? std::vector<QColor>{kit::systemGray()} : colors;
}

void SettingsIconBadge::paintEvent(QPaintEvent*) {
    const auto colors = paintedColors(colors_);
    const QRectF badge = badgeRect();
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);

    // The shadow: the last colour at a quarter of its strength, a point down, softened over a point and a half.
    QColor shadow = colors.back();
    // The layers go from widest to tightest and overlap: 0.07, 0.08 and 0.1 combine to about 0.23
    // where all three lie, fading outwards. Each radius grows with its layer so the corners stay
    // concentric.
    for (const auto& [grow, alpha] : {std::pair{1.5, 0.07}, std::pair{0.75, 0.08}, std::pair{0.0, 0.1}}) {
        shadow.setAlphaF(static_cast<float>(alpha));
        painter.setBrush(shadow);
        const QRectF spread = badge.translated(0, 1).adjusted(-grow, -grow, grow, grow);
        painter.drawRoundedRect(spread, cornerRadius_ + grow, cornerRadius_ + grow);
    }

    QLinearGradient gradient(badge.topLeft(), badge.bottomLeft());
    // One colour needs its own case, as the stop formula below would divide zero by zero.
    if (colors.size() == 1) {
        painter.setBrush(colors.front());
    } else {
        // Stops are spread evenly from top to bottom: three colours land at 0, 0.5 and 1.
        for (std::size_t i = 0; i < colors.size(); ++i)
            gradient.setColorAt(static_cast<double>(i) / static_cast<double>(colors.size() - 1), colors[i]);
        painter.setBrush(gradient);
    }
    painter.drawRoundedRect(badge, cornerRadius_, cornerRadius_);

    // A badge of 26 gets a symbol of 13.52 points.
    const double points = symbolSize(size_);
    const QPixmap symbol = kit::knockoutSymbolPixmap(symbol_, Qt::white, points, devicePixelRatioF());
    // The pixmap is placed by its size in points, not its pixel count, so it is centred at any
    // pixel ratio. Without a pixmap the badge stays a plain coloured shape.
    if (!symbol.isNull())
        painter.drawPixmap(QPointF(badge.center().x() - points / 2, badge.center().y() - points / 2), symbol);
}

} // namespace qm
