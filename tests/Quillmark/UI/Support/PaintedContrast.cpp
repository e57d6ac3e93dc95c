#include "Quillmark/UI/Support/PaintedContrast.hpp"

#include "Quillmark/UI/Kit/ChoiceLook.hpp"
#include "Quillmark/UI/Kit/Palette.hpp"
#include "Quillmark/UI/Support/DrawnText.hpp"
#include "Quillmark/UI/Support/LayoutCheck.hpp"

#include <QAbstractButton>
#include <QAccessible>
#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QFontInfo>
#include <QHash>
#include <QIcon>
#include <QImage>
#include <QPointer>
#include <QRadioButton>
#include <QToolButton>
#include <QWidget>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <optional>
#include <set>
#include <tuple>

namespace qm::testing {

namespace {

/// The window as the screen shows it: every channel rounded to 8 bits.
QImage paintedWindow(QWidget& window) {
    QImage image(window.size(), QImage::Format_RGB32);
    image.fill(Qt::black);
    window.render(&image);
    return image;
}

/// The colour most pixels of `area` have, leaving out those of the colour `leftOut`: the fill around a text's
/// letters, which cover less of their box than it does.
QRgb mostCommon(const QImage& image, const QRect& area, std::optional<QRgb> leftOut = std::nullopt) {
    QHash<QRgb, int> counts;
    QRgb best = image.pixel(area.topLeft());
    int bestCount = 0;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x) {
            const QRgb pixel = image.pixel(x, y) | 0xff000000u;
            if (leftOut && pixel == *leftOut)
                continue;
            if (const int count = ++counts[pixel]; count > bestCount) {
                bestCount = count;
                best = pixel;
            }
        }
    return best;
}

/// `text` as it shows over the opaque `background`, rounded to 8 bits a channel as a pixel is.
QColor shownOver(const QColor& text, const QColor& background) {
    const double a = text.alphaF();
    const auto channel = [a](double top, double bottom) {
        return static_cast<int>(std::lround((top * a + bottom * (1 - a)) * 255));
    };
    return QColor(channel(text.redF(), background.redF()), channel(text.greenF(), background.greenF()),
                  channel(text.blueF(), background.blueF()));
}

/// WCAG's least ratio for text in `font`: large text (18 points, or 14 points bold, a point being 4/3 pixel) needs
/// less.
double neededFor(const QFont& font) {
    const int pixels = QFontInfo(font).pixelSize();
    const bool large = pixels >= 24 || (pixels * 3 >= 56 && font.weight() >= QFont::Bold);
    return large ? kit::largeTextContrast : kit::textContrast;
}

std::string ratioText(double ratio) {
    char text[16];
    std::snprintf(text, sizeof text, "%.2f", ratio);
    return text;
}

std::string hex(const QColor& colour) {
    return colour.name().toStdString();
}

std::string seenText(const QString& text) {
    QString line = withoutDirectionControls(text).simplified();
    if (line.size() > 40)
        line = line.left(37) + QStringLiteral("...");
    return line.toStdString();
}

/// Whether `widget` is, or lies in, a picture (an image to assistive tools, as the tour's artwork): text that is
/// part of a picture needn't read as text does.
bool inPicture(QWidget& widget, const QWidget& window) {
    for (QWidget* each = &widget; each != nullptr && each != &window; each = each->parentWidget())
        if (const QAccessibleInterface* described = QAccessible::queryAccessibleInterface(each);
            described != nullptr && described->role() == QAccessible::Graphic)
            return true;
    return false;
}

void textProblems(QWidget& window, const QImage& image, std::vector<std::string>& problems) {
    // Painting a widget on its own may polish and so remake parts of another: each is looked at while it lives.
    std::vector<QPointer<QWidget>> widgets{&window};
    for (QWidget* child : window.findChildren<QWidget*>())
        widgets.emplace_back(child);
    for (QWidget* widget : widgets) {
        // Text of a control that can't be used now needn't read: WCAG leaves it out.
        if (widget == nullptr || !widget->isEnabled() || widget->window() != &window || !widget->isVisibleTo(&window) ||
            inPicture(*widget, window))
            continue;
        const QRect seen = (widget == &window ? window.rect() : seenRect(*widget, window)).intersected(image.rect());
        if (seen.isEmpty())
            continue;
        const QPoint origin = widget->mapTo(&window, QPoint(0, 0));
        std::set<std::tuple<QRgb, QRgb>> told;
        for (const DrawnRun& run : ownDrawnRuns(*widget)) {
            if (withoutDirectionControls(run.text).trimmed().isEmpty())
                continue;
            const QRectF box(QPointF(origin) + QPointF(run.at.x(), run.at.y() - run.ascent),
                             QSizeF(run.width, run.ascent + run.descent));
            const QRect area = box.toAlignedRect().intersected(seen);
            if (area.width() < 2 || area.height() < 2)
                continue;
            const QColor text = QColor::fromRgba(run.colour.rgba());
            const std::optional<QRgb> solid =
                text.alpha() == 255 ? std::optional<QRgb>(text.rgb()) : std::optional<QRgb>();
            const QColor background = QColor::fromRgb(mostCommon(image, area, solid));
            const QColor shown = shownOver(text, background);
            const double ratio = kit::contrastRatio(shown, background);
            const double needed = neededFor(run.font);
            if (ratio >= needed || !told.insert({shown.rgb(), background.rgb()}).second)
                continue;
            problems.push_back(pathOf(*widget, window) + " \"" + seenText(run.text) + "\" reads " + ratioText(ratio) +
                               ":1 on what is painted under it (" + hex(shown) + " on " + hex(background) +
                               "; text needs " + ratioText(needed).substr(0, 3) + ":1)");
        }
    }
}

/// What WCAG asks of a picture that is all a control shows: 3:1.
constexpr double pictureContrast = 3.0;

/// The picture of a button known by its picture alone (no title, or one only a tool tip and a screen reader tell),
/// as it shows at rest; none for any other widget.
QImage onlyPicture(const QWidget& widget) {
    const auto* button = qobject_cast<const QAbstractButton*>(&widget);
    if (button == nullptr || button->icon().isNull())
        return {};
    const auto* tool = qobject_cast<const QToolButton*>(button);
    const bool titled = !withoutDirectionControls(button->text()).trimmed().isEmpty() &&
                        (tool == nullptr || tool->toolButtonStyle() != Qt::ToolButtonIconOnly);
    if (titled)
        return {};
    const QIcon::State state = button->isChecked() ? QIcon::On : QIcon::Off;
    return button->icon()
        .pixmap(button->iconSize(), QIcon::Normal, state)
        .toImage()
        .convertToFormat(QImage::Format_ARGB32);
}

/// The colour of a picture's strokes where they cover their pixels most (a symbol's tint): the most common colour
/// of its most opaque pixels.
std::optional<QColor> inkOf(const QImage& picture) {
    int densest = 0;
    for (int y = 0; y < picture.height(); ++y)
        for (int x = 0; x < picture.width(); ++x)
            densest = std::max(densest, qAlpha(picture.pixel(x, y)));
    if (densest == 0)
        return std::nullopt;
    QHash<QRgb, int> counts;
    QRgb ink = 0;
    int most = 0;
    for (int y = 0; y < picture.height(); ++y)
        for (int x = 0; x < picture.width(); ++x)
            if (const QRgb pixel = picture.pixel(x, y); qAlpha(pixel) == densest)
                if (const int count = ++counts[pixel]; count > most) {
                    most = count;
                    ink = pixel;
                }
    return QColor::fromRgba(ink);
}

void pictureProblems(QWidget& window, const QImage& image, std::vector<std::string>& problems) {
    for (QWidget* widget : window.findChildren<QWidget*>()) {
        if (!widget->isEnabled() || widget->window() != &window || !widget->isVisibleTo(&window))
            continue;
        const QImage picture = onlyPicture(*widget);
        const std::optional<QColor> ink = picture.isNull() ? std::nullopt : inkOf(picture);
        const QRect seen = seenRect(*widget, window).intersected(image.rect());
        if (!ink || seen.width() < 2 || seen.height() < 2)
            continue;
        // A button's fill may be a gradient, whose every line has its own colour: the picture's own is left out.
        const std::optional<QRgb> solid = ink->alpha() == 255 ? std::optional<QRgb>(ink->rgb()) : std::nullopt;
        const QColor background = QColor::fromRgb(mostCommon(image, seen, solid));
        const QColor shown = shownOver(*ink, background);
        if (const double ratio = kit::contrastRatio(shown, background); ratio < pictureContrast)
            problems.push_back(pathOf(*widget, window) + " (shown by its picture alone) reads " + ratioText(ratio) +
                               ":1 on what is painted under it (" + hex(shown) + " on " + hex(background) +
                               "; a control's picture needs 3.0:1)");
    }
}

/// A choice drawn as segments shows which is chosen by its fill alone: the chosen one's must stand 3:1 apart.
void stateProblems(QWidget& window, const QImage& image, std::vector<std::string>& problems) {
    for (const QButtonGroup* group : window.findChildren<QButtonGroup*>()) {
        QAbstractButton* chosen = group->checkedButton();
        if (!group->exclusive() || chosen == nullptr)
            continue;
        const auto segment = [&](const QAbstractButton* button) {
            return button->window() == &window && qobject_cast<const QRadioButton*>(button) == nullptr &&
                   qobject_cast<const QCheckBox*>(button) == nullptr && button->isVisibleTo(&window) &&
                   !seenRect(*button, window).intersected(image.rect()).isEmpty();
        };
        if (!segment(chosen))
            continue;
        for (const QAbstractButton* other : group->buttons()) {
            if (other == chosen || !segment(other))
                continue;
            const QColor chosenFill = QColor::fromRgb(mostCommon(image, seenRect(*chosen, window)));
            const QColor otherFill = QColor::fromRgb(mostCommon(image, seenRect(*other, window)));
            const double ratio = kit::contrastRatio(chosenFill, otherFill);
            if (ratio < kit::stateContrast)
                problems.push_back(pathOf(*chosen, window) + " \"" + seenText(chosen->text()) +
                                   "\" is chosen, but its fill stands only " + ratioText(ratio) + ":1 apart from " +
                                   pathOf(*other, window) + "'s (" + hex(chosenFill) + " against " + hex(otherFill) +
                                   "; a state needs 3:1)");
            break;
        }
    }
}

} // namespace

std::vector<std::string> contrastProblems(QWidget& window) {
    const QImage image = paintedWindow(window);
    std::vector<std::string> problems;
    textProblems(window, image, problems);
    pictureProblems(window, image, problems);
    stateProblems(window, image, problems);
    return problems;
}

std::vector<std::string> contrastProblemsInLightAndDark(QWidget& window) {
    const QPalette shown = QApplication::palette();
    std::vector<std::string> problems;
    const auto measure = [&](const char* when) {
        QCoreApplication::processEvents();
        for (const std::string& problem : contrastProblems(window))
            problems.push_back(std::string(when) + ": " + problem);
    };
    measure("as it shows");
    QApplication::setPalette(darkPalette());
    measure("after a switch to dark");
    QApplication::setPalette(shown);
    measure("after a switch back");
    return problems;
}

QPalette darkPalette() {
    QPalette dark;
    dark.setColor(QPalette::Window, QColor(45, 45, 45));
    dark.setColor(QPalette::WindowText, Qt::white);
    dark.setColor(QPalette::Base, QColor(30, 30, 30));
    dark.setColor(QPalette::AlternateBase, QColor(53, 53, 53));
    dark.setColor(QPalette::Text, Qt::white);
    dark.setColor(QPalette::Button, QColor(53, 53, 53));
    dark.setColor(QPalette::ButtonText, Qt::white);
    dark.setColor(QPalette::Highlight, QColor(42, 130, 218));
    dark.setColor(QPalette::HighlightedText, Qt::white);
    dark.setColor(QPalette::PlaceholderText, QColor(255, 255, 255, 128));
    return dark;
}

} // namespace qm::testing
