#include "Quillmark/UI/Kit/Buttons.hpp"

#include "Quillmark/UI/Kit/Fonts.hpp"
#include "Quillmark/UI/Kit/Palette.hpp"

#include <QAbstractButton>
#include <QApplication>
#include <QEvent>
#include <QPushButton>

namespace qm::kit {

namespace {

constexpr const char* prominentProperty = "qmProminent";

void applyProminentPalette(QPushButton& button) {
    QPalette palette = button.palette();
    const QColor accent = color(Tone::accent, QApplication::palette());
    for (const auto group : {QPalette::Active, QPalette::Inactive}) {
        palette.setColor(group, QPalette::Button, accent);
        palette.setColor(group, QPalette::ButtonText, Qt::white);
    }
    button.setPalette(palette);
}

/// Puts the accent back on prominent buttons when the application's palette changes (light and dark).
class ProminentFollower final : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::ApplicationPaletteChange)
            if (auto* button = qobject_cast<QPushButton*>(watched); button && isProminent(*button))
                applyProminentPalette(*button);
        return false;
    }
};

ProminentFollower& follower() {
    static auto* instance = new ProminentFollower(qApp);
    return *instance;
}

} // namespace

void setProminent(QPushButton& button, bool prominent) {
    if (prominent == isProminent(button))
        return;
    button.setProperty(prominentProperty, prominent);
    if (prominent) {
        applyProminentPalette(button);
        button.installEventFilter(&follower());
    } else {
        button.removeEventFilter(&follower());
        button.setPalette(QPalette());
    }
}

bool isProminent(const QPushButton& button) {
    return button.property(prominentProperty).toBool();
}

void setSmallControl(QAbstractButton& button) {
    button.setFont(systemFont(11));
    button.setMinimumHeight(22);
}

} // namespace qm::kit
