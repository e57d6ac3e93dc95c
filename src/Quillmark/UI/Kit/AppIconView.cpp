/*
 * Paints an app's icon, or a coloured tile with a letter while it holds no image. display() takes
 * over a project's name and compares the icon's path and modification time with those of the last
 * load; a difference makes readIcon() fetch the picture again. Drawing waits for paintEvent(),
 * which picks the stored image or builds the tile from the stored UTF-8 name through the
 * placeholder functions.
 */
#include "Quillmark/UI/Kit/AppIconView.hpp"

#include "Platform/Text/Text.hpp"
#include "Quillmark/UI/Kit/Fonts.hpp"
#include "Quillmark/UI/Kit/Palette.hpp"

#include <QImageReader>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>

#include <cmath>
#include <system_error>

namespace qm::kit {

namespace {

/// The largest image of the file (an .icns holds several sizes); null when it can't be read.
QImage readIcon(const std::string& path) {
    QImageReader reader(QString::fromStdString(path));
    QImage best;
    // imageCount() is 0 for a format without several images and -1 on an error; one read is still
    // tried then.
    const int count = std::max(1, reader.imageCount());
    for (int i = 0; i < count; ++i) {
        if (i > 0 && !reader.jumpToImage(i))
            break;
        QImage image = reader.read();
        // Of two images equally wide the earlier one stays, and an entry that fails to decode is
        // passed over.
        if (!image.isNull() && (best.isNull() || image.width() > best.width()))
            best = std::move(image);
    }
    return best;
}

} // namespace

const std::array<QColor, 6>& placeholderPalette() {
    static const std::array<QColor, 6> colours{
        QColor::fromRgbF(0.29f, 0.34f, 0.82f), QColor::fromRgbF(0.12f, 0.48f, 0.45f),
        QColor::fromRgbF(0.85f, 0.38f, 0.23f), QColor::fromRgbF(0.55f, 0.27f, 0.68f),
        QColor::fromRgbF(0.18f, 0.53f, 0.76f), QColor::fromRgbF(0.75f, 0.22f, 0.43f),
    };
    return colours;
}

std::size_t placeholderColourIndex(std::string_view name) {
    std::size_t sum = 0;
    // Going through UCS-4 counts a character outside the basic plane once, not as two surrogates.
    // "AB" gives 65 + 66 = 131, and 131 % 6 = 5, the last colour.
    for (const char32_t scalar : QString::fromUtf8(name.data(), static_cast<qsizetype>(name.size())).toUcs4())
        sum += scalar;
    return sum % placeholderPalette().size();
}

QString placeholderLetter(std::string_view name) {
    const auto first = text::prefixCharacters(name, 1);
    if (first.empty())
        return QStringLiteral("?");
    // Upper-casing can lengthen the text: "ß" becomes "SS".
    return QString::fromStdString(first).toUpper();
}

QColor placeholderTopColour(const QColor& base) {
    constexpr float fraction = 0.18f;
    // Moves a channel 18 % of its distance to 1, so it can't pass 1: 0.29 becomes 0.29 + 0.71 *
    // 0.18, about 0.418.
    const auto toward = [](float from) { return from + (1.0f - from) * fraction; };
    return QColor::fromRgbF(toward(base.redF()), toward(base.greenF()), toward(base.blueF()), base.alphaF());
}

AppIconView::AppIconView(double side, QWidget* parent) : QWidget(parent), side_(side) {
    const int pixels = static_cast<int>(std::lround(side));
    setFixedSize(pixels, pixels);
    setAccessibleName(QString());
    setFocusPolicy(Qt::NoFocus);
}

QSize AppIconView::sizeHint() const {
    const int pixels = static_cast<int>(std::lround(side_));
    return {pixels, pixels};
}

void AppIconView::display(const Project& project) {
    if (project.name != nameUtf8_) {
        nameUtf8_ = project.name;
        name_ = QString::fromStdString(project.name);
        update();
    }
    Loaded now{project.appIconPath, std::nullopt};
    if (project.appIconPath) {
        std::error_code error;
        // The time is taken before the file is read, so a file rewritten in between shows a newer
        // time at the next call and is loaded again. On an error the time stays empty; a file that
        // appears later then differs and gets loaded.
        const auto modified = std::filesystem::last_write_time(*project.appIconPath, error);
        if (!error)
            now.modified = modified;
    }
    if (now == loaded_)
        return;
    loaded_ = now;
    // Dropping the old image first lets the letter tile return when the project has no icon any
    // more.
    image_ = QImage();
    if (project.appIconPath) {
        ++imageLoads_;
        image_ = readIcon(*project.appIconPath);
    }
    update();
}

void AppIconView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    const QRectF bounds(rect());
    if (!image_.isNull()) {
        // The image is stretched to the whole square, whatever its proportions.
        painter.drawImage(bounds, image_);
        return;
    }
    const double inset = 0.04 * side_;
    const QRectF tile = bounds.adjusted(inset, inset, -inset, -inset);
    QPainterPath path;
    path.addRoundedRect(tile, 0.23 * side_, 0.23 * side_);
    // The white letter reads on every shade of the tile.
    const QColor base = readableOn(placeholderPalette()[placeholderColourIndex(nameUtf8_)], Qt::white);
    QLinearGradient gradient(tile.topLeft(), tile.bottomLeft());
    // Blending toward white lowers the contrast with the white letter, so the lightened colour
    // goes through readableOn() again.
    gradient.setColorAt(0, readableOn(placeholderTopColour(base), Qt::white));
    gradient.setColorAt(1, base);
    painter.fillPath(path, gradient);
    painter.setPen(Qt::white);
    painter.setFont(systemFont(0.5 * side_, Weight::heavy));
    painter.drawText(bounds, Qt::AlignCenter, placeholderLetter(nameUtf8_));
}

} // namespace qm::kit
