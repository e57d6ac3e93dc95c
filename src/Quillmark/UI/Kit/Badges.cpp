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

/// A fixed-size disc or rounded square with a centred symbol or number, in colours fixed at creation.
class BadgeView final : public QWidget {
public:
    BadgeView(double side, double radius, QColor background) : radius_(radius), background_(std::move(background)) {
        const int pixels = static_cast<int>(std::lround(side));
        setFixedSize(pixels, pixels);
    }

    void showSymbol(std::string_view name, const QColor& tint, double size) {
        symbol_ = std::string(name);
        tint_ = tint;
        symbolSize_ = size;
    }

    void showNumber(int number, const QColor& tint) {
        number_ = QString::number(number);
        tint_ = tint;
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(background_);
        painter.drawRoundedRect(QRectF(rect()), radius_, radius_);
        if (!symbol_.empty()) {
            const auto pixmap = symbolPixmap(symbol_, tint_, symbolSize_, devicePixelRatioF());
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
};

QColor faint(QColor colour) {
    colour.setAlphaF(0.16f);
    return colour;
}

} // namespace

QLabel* statusBadge(bool done, double size) {
    auto* badge = new QLabel;
    const auto pixmap =
        done ? symbolPixmap("checkmark.circle.fill", systemGreen(), size, qApp->devicePixelRatio())
             : symbolPixmap("exclamationmark.circle.fill", systemOrange(), size, qApp->devicePixelRatio());
    badge->setPixmap(pixmap);
    badge->setAccessibleName(done ? QStringLiteral("Done") : QStringLiteral("Needs attention"));
    badge->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    return badge;
}

QWidget* stepNumberBadge(int number, bool filled) {
    const QColor accent = color(Tone::accent, QApplication::palette());
    auto* badge = new BadgeView(22, 11, filled ? accent : faint(accent));
    badge->showNumber(number, filled ? QColor(Qt::white) : accent);
    badge->setAccessibleName(QString::number(number));
    return badge;
}

QWidget* symbolBadge(std::string_view symbol, const QColor& tint, double side) {
    auto* badge = new BadgeView(side, 0.27 * side, faint(tint));
    badge->showSymbol(symbol, tint, 0.5 * side);
    return badge;
}

} // namespace qm::kit
