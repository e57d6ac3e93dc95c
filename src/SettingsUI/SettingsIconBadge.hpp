#pragma once

#include <QColor>
#include <QWidget>

#include <string>
#include <vector>

namespace qm {

/// The rounded-square symbol badge that leads every settings row and sidebar entry: a top-to-bottom gradient of
/// its colours (the system gray alone when it has none) with the symbol in white, its inner marks cut out, at
/// 0.52 of the badge's size, and a soft shadow in the last colour. The widget keeps `shadowRoom` points around
/// the badge for the shadow.
class SettingsIconBadge final : public QWidget {
    Q_OBJECT

public:
    static constexpr int shadowRoom = 2;

    SettingsIconBadge(std::string symbol, std::vector<QColor> colors, double size, double cornerRadius,
                      QWidget* parent = nullptr);

    const std::string& symbol() const { return symbol_; }
    void setSymbol(std::string symbol);
    const std::vector<QColor>& colors() const { return colors_; }
    void setColors(std::vector<QColor> colors);
    double badgeSize() const { return size_; }
    double cornerRadius() const { return cornerRadius_; }
    /// The badge itself inside the widget.
    QRectF badgeRect() const;

    /// The colours a badge paints for the given ones.
    static std::vector<QColor> paintedColors(const std::vector<QColor>& colors);
    /// The point size of the symbol in a badge of `size`.
    static double symbolSize(double size) { return size * 0.52; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    std::string symbol_;
    std::vector<QColor> colors_;
    double size_;
    double cornerRadius_;
};

} // namespace qm
