#pragma once

#include "ReleaseCore/Records/Project.hpp"

#include <QColor>
#include <QImage>
#include <QString>
#include <QWidget>

#include <array>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace qm::kit {

/// The six colours of lettered tiles, in order.
const std::array<QColor, 6>& placeholderPalette();
/// Which colour a name's tile gets: the sum of its Unicode scalar values modulo 6 (0 for no name).
std::size_t placeholderColourIndex(std::string_view name);
/// The tile's letter: the name's first user-perceived character upper-cased, "?" for no name.
QString placeholderLetter(std::string_view name);
/// The lighter colour at the top of a tile's gradient: the colour blended 18 % toward white.
QColor placeholderTopColour(const QColor& base);

/// The square tile that stands for an app: its icon (an .icns or PNG file, through Qt's image plug-ins), or,
/// until it has one, a tile in a colour of the name with its first letter. Decorative: the row or screen around
/// it names the app. A screen calls display() on every render; the icon file is read again only when its path or
/// modification time changed.
class AppIconView final : public QWidget {
    Q_OBJECT

public:
    explicit AppIconView(double side, QWidget* parent = nullptr);

    void display(const Project& project);

    QSize sizeHint() const override;
    const QString& name() const { return name_; }
    /// The icon read from the file; null while the tile shows its letter.
    const QImage& image() const { return image_; }
    /// How many times an icon file was read (a render that changes nothing reads none).
    int imageLoads() const { return imageLoads_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    struct Loaded {
        std::optional<std::string> path;
        std::optional<std::filesystem::file_time_type> modified;
        bool operator==(const Loaded&) const = default;
    };

    double side_;
    QString name_;
    std::string nameUtf8_;
    QImage image_;
    Loaded loaded_;
    int imageLoads_ = 0;
};

} // namespace qm::kit
