#include "Quillmark/UI/Settings/SettingsWindowController.hpp"

#include "Quillmark/UI/Kit/KitAccessibility.hpp"
#include "Quillmark/UI/Settings/SettingsView.hpp"
#include "SettingsUI/SettingsLayout.hpp"

#include <QCloseEvent>
#include <QGuiApplication>
#include <QScreen>
#include <QVBoxLayout>

#include <algorithm>

namespace qm {

namespace {

DefaultsKey<std::vector<int>> frameKey() {
    return {SettingsWindowController::frameAutosaveName, {}};
}

/// The height of the strip along a frame's top edge that must be on a screen: enough to grab the title bar.
constexpr int titleStrip = 32;

/// How far a point lies outside a rectangle (0 inside it).
long long distanceSquared(const QRect& area, const QPoint& point) {
    const long long dx = point.x() < area.left()    ? area.left() - point.x()
                         : point.x() > area.right() ? point.x() - area.right()
                                                    : 0;
    const long long dy = point.y() < area.top()      ? area.top() - point.y()
                         : point.y() > area.bottom() ? point.y() - area.bottom()
                                                     : 0;
    return dx * dx + dy * dy;
}

std::vector<QRect> screenAreas() {
    std::vector<QRect> areas;
    for (const QScreen* screen : QGuiApplication::screens())
        areas.push_back(screen->availableGeometry());
    return areas;
}

} // namespace

SettingsWindowController::SettingsWindowController(ScreenContext context, SettingsPane pane, QWidget* parent)
    : QWidget(parent, Qt::Window), context_(context), view_(new SettingsView(context, pane)) {
    setObjectName(QStringLiteral("settingsWindow"));
    setWindowTitle(QStringLiteral("Quillmark Settings"));
    // A plain widget is a pane of something to assistive tools: this one is a window of its own.
    kit::setAccessibleRole(*this, QAccessible::Window);
    setAttribute(Qt::WA_DeleteOnClose, false);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(view_);
    setMinimumSize(static_cast<int>(SettingsLayout::windowMinimumWidth),
                   static_cast<int>(SettingsLayout::windowMinimumHeight));
    resize(static_cast<int>(SettingsLayout::windowWidth), static_cast<int>(SettingsLayout::windowHeight));
    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        QRect frame(QPoint(), size());
        frame.moveCenter(screen->availableGeometry().center());
        move(frame.topLeft());
    }
    // After sizing and centring, so a frame kept from an earlier run takes over.
    std::vector<int> saved;
    try {
        saved = context_.model.env.defaults->get(frameKey());
    } catch (const std::exception&) {
        // A frame that can't be read is no frame: the window opens centred.
    }
    if (const auto frame = usableFrame(saved)) {
        const QRect placed = onAScreen(*frame, screenAreas());
        resize(placed.size());
        move(placed.topLeft());
    }
}

SettingsWindowController::~SettingsWindowController() = default;

std::optional<QRect> SettingsWindowController::usableFrame(const std::vector<int>& saved) {
    if (saved.size() != 4)
        return std::nullopt;
    const QRect frame(saved[0], saved[1], saved[2], saved[3]);
    if (frame.width() < static_cast<int>(SettingsLayout::windowMinimumWidth) ||
        frame.height() < static_cast<int>(SettingsLayout::windowMinimumHeight) || frame.width() > 100000 ||
        frame.height() > 100000)
        return std::nullopt;
    return frame;
}

QRect SettingsWindowController::onAScreen(QRect frame, const std::vector<QRect>& screens) {
    if (screens.empty())
        return frame;
    const QRect top(frame.topLeft(), QSize(frame.width(), titleStrip));
    for (const QRect& area : screens) {
        const QRect shown = area.intersected(top);
        if (shown.width() >= titleStrip && shown.height() >= titleStrip / 2)
            return frame;
    }
    const QRect* nearest = &screens.front();
    for (const QRect& area : screens)
        if (distanceSquared(area, frame.center()) < distanceSquared(*nearest, frame.center()))
            nearest = &area;
    const int x =
        std::clamp(frame.x(), nearest->left(), std::max(nearest->left(), nearest->right() + 1 - frame.width()));
    const int y =
        std::clamp(frame.y(), nearest->top(), std::max(nearest->top(), nearest->bottom() + 1 - frame.height()));
    frame.moveTopLeft(QPoint(x, y));
    return frame;
}

void SettingsWindowController::closeEvent(QCloseEvent* event) {
    saveFrame();
    // Hidden, not destroyed: the coordinator keeps the window for the next plain open.
    hide();
    event->ignore();
}

void SettingsWindowController::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    saveFrame();
}

void SettingsWindowController::saveFrame() {
    // The frame's corner with the content's size: what move() and resize() take back (geometry()'s corner is the
    // content's, which move() would put one title bar lower under a window manager).
    const QRect frame(pos(), size());
    try {
        context_.model.env.defaults->set(frameKey(),
                                         std::vector<int>{frame.x(), frame.y(), frame.width(), frame.height()});
    } catch (const std::exception&) {
        // The frame is a convenience: a settings file that can't be written only loses it.
    }
}

} // namespace qm
