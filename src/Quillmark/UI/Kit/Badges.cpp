/*
 * Builds the small status, number and symbol marks of the interface. The status mark is a plain
 * label holding a pixmap made once, while the other two share BadgeView, which a factory sizes and
 * then fills through showNumber() or showSymbol(). BadgeView draws its background first and the
 * symbol or number over it. The factories return widgets without a parent, so the caller has to
 * place them in a layout or own them.
 */
#include "Quillmark/UI/Kit/Badges.hpp"

#include "Quillmark/UI/Kit/Fonts.hpp"
#include "Quillmark/UI/Kit/Palette.hpp"
#include "Quillmark/UI/Kit/Symbols.hpp"

#include <QApplication>
#include <QLabel>
#include <QPainter>
#include <QWidget>

#include <cmath>
#include <string>

namespace qm::kit {

namespace {

QColor faint(QColor colour) {
    // Replaces the alpha instead of scaling it, so an already translucent colour also ends at
    // 0.16.
    colour.setAlphaF(0.16f);
    return colour;
}

/// A fixed-size disc or rounded square with a centred symbol in colours fixed at creation, or a number in the
/// accent, read as it paints so it follows a switch between light and dark.
class BadgeView final : public QWidget {
public:
    BadgeView(double side, double radius, QColor background) : radius_(radius), background_(std::move(background)) {
        const int pixels = static_cast<int>(std::lround(side));
        setFixedSize(pixels, pixels);
    }

    // Neither this nor showNumber() requests a repaint; a badge already on screen needs an
    // update() after the call.
    void showSymbol(std::string_view name, const QColor& tint, double size) {
        symbol_ = std::string(name);
        tint_ = tint;
        symbolSize_ = size;
    }

    void showNumber(int number, bool filled) {
        // A non-empty text is what marks a number badge, so 0 is shown as "0" like other numbers.
        number_ = QString::number(number);
        filled_ = filled;
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        if (!number_.isEmpty()) {
            // White on the accent (the selection colour, kept readable under white), or the accent as text on its
            // faint fill.
            const QColor accent = color(Tone::accent, palette());
            // Overwrites the stored colours at each paint, so a background given to the
            // constructor has no effect on a number badge.
            background_ = filled_ ? accent : faint(accent);
            tint_ = filled_ ? QColor(Qt::white) : textColor(Tone::accent, palette());
        }
        painter.setBrush(background_);
        painter.drawRoundedRect(QRectF(rect()), radius_, radius_);
        if (!symbol_.empty()) {
            const auto pixmap = symbolPixmap(symbol_, tint_, symbolSize_, devicePixelRatioF());
            // Centres by the logical symbol size, not the pixmap's pixel size: a 30-point badge
            // with a 15-point symbol starts it at (7.5, 7.5).
            const QPointF origin((width() - symbolSize_) / 2, (height() - symbolSize_) / 2);
            painter.drawPixmap(origin, pixmap);
        }
        if (!number_.isEmpty()) {
            painter.setPen(tint_);
            painter.setFont(systemFont(12, Weight::bold));
            painter.drawText(rect(), Qt::AlignCenter, number_);
        }
    }

private:
    double radius_;
    QColor background_;
    std::string symbol_;
    QColor tint_;
    double symbolSize_ = 0;
    QString number_;
    bool filled_ = false;
};

} // namespace

QLabel* statusBadge(bool done, double size) {
    auto* badge = new QLabel;
    // The label has no window yet, so the application's ratio, the highest among the screens, is
    // used to keep the pixmap sharp. Its colours stay as they were at creation.
    const auto pixmap =
        done ? symbolPixmap("checkmark.circle.fill", systemGreen(), size, qApp->devicePixelRatio())
             : symbolPixmap("exclamationmark.circle.fill", systemOrange(), size, qApp->devicePixelRatio());
    badge->setPixmap(pixmap);
    badge->setAccessibleName(done ? QStringLiteral("Done") : QStringLiteral("Needs attention"));
    badge->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    return badge;
}

QWidget* stepNumberBadge(int number, bool filled) {
    // A radius of half the side turns the square into a circle. The invalid colour is a
    // placeholder that the first paint replaces.
    auto* badge = new BadgeView(22, 11, QColor());
    badge->showNumber(number, filled);
    badge->setAccessibleName(QString::number(number));
    return badge;
}

QWidget* symbolBadge(std::string_view symbol, const QColor& tint, double side) {
    // At 30 points the corner radius is 8.1, which gives a rounded square.
    auto* badge = new BadgeView(side, 0.27 * side, faint(tint));
    badge->showSymbol(symbol, tint, 0.5 * side);
    return badge;
}

} // namespace qm::kit
