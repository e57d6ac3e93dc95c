#pragma once

#include "Quillmark/UI/Tour/TourDrawingKit.hpp"
#include "Quillmark/UI/Tour/TourScene.hpp"

#include <QColor>
#include <QImage>
#include <QPainter>
#include <QString>

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <optional>
#include <set>
#include <string>
#include <string_view>

namespace qm::testing {

/// Square symbols of the look's point size: with one colour a filled square, with two a disc in the second colour
/// holding a small square in the first (a check on a disc). "unknown.symbol" has no image.
class SquareSymbols final : public TourSymbols {
public:
    std::optional<QSizeF> imageSize(std::string_view name, const SymbolLook& look) const override {
        if (name == "unknown.symbol")
            return std::nullopt;
        return QSizeF(look.pointSize, look.pointSize);
    }
    void paint(QPainter& painter, std::string_view name, const QRectF& box, const SymbolLook& look) const override {
        painted.insert(std::string(name));
        painter.save();
        painter.setPen(Qt::NoPen);
        if (look.secondary.isValid()) {
            painter.setBrush(look.secondary);
            painter.drawEllipse(box);
            painter.setBrush(look.primary);
            painter.drawRect(box.adjusted(box.width() / 3, box.height() / 3, -box.width() / 3, -box.height() / 3));
        } else {
            painter.setBrush(look.primary);
            painter.drawRect(box);
        }
        painter.restore();
    }
    mutable std::set<std::string> painted;
};

/// Colours far enough apart that a pixel tells which element lies there.
inline TourColors distinctColors() {
    TourColors colors;
    colors.label = QColor(0, 0, 0);
    colors.secondaryLabel = QColor(100, 100, 100);
    colors.tertiaryLabel = QColor(150, 150, 150);
    colors.quaternaryLabel = QColor(190, 190, 190);
    colors.separator = QColor(205, 205, 205);
    colors.quaternaryFill = QColor(232, 232, 236);
    colors.controlBackground = QColor(255, 255, 255);
    colors.accent = QColor(0, 100, 255);
    colors.green = QColor(40, 180, 60);
    colors.orange = QColor(255, 140, 0);
    return colors;
}

/// The window colour under the frames.
inline const QColor windowColor(246, 246, 246);

inline TourStyle testStyle(const TourSymbols* symbols) {
    TourStyle style;
    style.colors = distinctColors();
    style.symbols = symbols;
    return style;
}

/// A frame of the scene at loop time t, drawn `scale` times the design size on the window colour.
inline QImage renderScene(const TourScene& scene, QSizeF design, double t, const TourStyle& style, double scale = 2,
                          InkCache* inks = nullptr) {
    QImage image(QSize(int(design.width() * scale), int(design.height() * scale)), QImage::Format_ARGB32_Premultiplied);
    image.fill(windowColor);
    QPainter painter(&image);
    InkCache local;
    drawTourFrame(painter, scene, style, design, design.width() * scale, t, inks != nullptr ? *inks : local);
    painter.end();
    return image;
}

/// The pixel at a design point of a frame drawn `scale` times the design size.
inline QColor pixelAt(const QImage& image, QPointF designPoint, double scale = 2) {
    return image.pixelColor(int(std::floor(designPoint.x() * scale)), int(std::floor(designPoint.y() * scale)));
}

inline bool near(const QColor& a, const QColor& b, int tolerance = 12) {
    return std::abs(a.red() - b.red()) <= tolerance && std::abs(a.green() - b.green()) <= tolerance &&
           std::abs(a.blue() - b.blue()) <= tolerance;
}

inline ::testing::AssertionResult looksLike(const QColor& actual, const QColor& expected, int tolerance = 12) {
    if (near(actual, expected, tolerance))
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "pixel " << actual.name().toStdString() << " is not near "
                                         << expected.name().toStdString();
}

/// Saves a frame as <build>/screenshots/<name>.png for people to look at.
inline void saveFrame(const QImage& image, const std::string& name) {
    const std::filesystem::path folder{QM_SCREENSHOT_DIR};
    std::filesystem::create_directories(folder);
    EXPECT_TRUE(image.save(QString::fromStdString((folder / (name + ".png")).string()), "PNG")) << name;
}

} // namespace qm::testing
