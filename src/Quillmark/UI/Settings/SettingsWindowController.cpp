#include "Quillmark/UI/Settings/SettingsWindowController.hpp"

#include "Quillmark/UI/Settings/SettingsView.hpp"
#include "SettingsUI/SettingsLayout.hpp"

#include <QCloseEvent>
#include <QGuiApplication>
#include <QScreen>
#include <QVBoxLayout>

namespace qm {

namespace {

DefaultsKey<std::vector<int>> frameKey() {
    return {SettingsWindowController::frameAutosaveName, {}};
}

} // namespace

SettingsWindowController::SettingsWindowController(ScreenContext context, SettingsPane pane, QWidget* parent)
    : QWidget(parent, Qt::Window), context_(context), view_(new SettingsView(context, pane)) {
    setObjectName(QStringLiteral("settingsWindow"));
    setWindowTitle(QStringLiteral("Quillmark Settings"));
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
        resize(frame->size());
        move(frame->topLeft());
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
    const QRect frame = geometry();
    try {
        context_.model.env.defaults->set(frameKey(),
                                         std::vector<int>{frame.x(), frame.y(), frame.width(), frame.height()});
    } catch (const std::exception&) {
        // The frame is a convenience: a settings file that can't be written only loses it.
    }
}

} // namespace qm
