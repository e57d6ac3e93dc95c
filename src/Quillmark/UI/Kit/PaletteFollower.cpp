#include "Quillmark/UI/Kit/PaletteFollower.hpp"

#include <QApplication>
#include <QEvent>
#include <QWidget>

namespace qm::kit {

namespace {

/// Watches its widget's palette changes and runs its work after each; its own palette setting, which changes the
/// palette again, doesn't run it twice.
class PaletteFollower final : public QObject {
public:
    PaletteFollower(QWidget& widget, const char* name, std::function<void()> apply)
        : QObject(&widget), apply_(std::move(apply)) {
        setObjectName(QString::fromLatin1(name));
        widget.installEventFilter(this);
    }

    void setApply(std::function<void()> apply) { apply_ = std::move(apply); }

    void run() {
        if (running_)
            return;
        running_ = true;
        apply_();
        running_ = false;
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched == parent() && event->type() == QEvent::PaletteChange)
            run();
        return false;
    }

private:
    std::function<void()> apply_;
    bool running_ = false;
};

PaletteFollower* followerOf(QWidget& widget, const char* name) {
    return widget.findChild<PaletteFollower*>(QString::fromLatin1(name), Qt::FindDirectChildrenOnly);
}

} // namespace

void followPalette(QWidget& widget, const char* name, std::function<void()> apply) {
    auto* follower = followerOf(widget, name);
    if (follower != nullptr)
        follower->setApply(std::move(apply));
    else
        follower = new PaletteFollower(widget, name, std::move(apply));
    follower->run();
}

void stopFollowingPalette(QWidget& widget, const char* name) {
    delete followerOf(widget, name);
}

void setTextTone(QWidget& widget, Tone tone) {
    // From the application's palette, not the widget's, which holds the colour set here.
    followPalette(widget, "qmTextTone", [&widget, tone] {
        QPalette look = widget.palette();
        QPalette shown = QApplication::palette(&widget);
        for (const auto group : {QPalette::Active, QPalette::Inactive}) {
            shown.setCurrentColorGroup(group);
            look.setColor(group, widget.foregroundRole(), textColor(tone, shown));
        }
        widget.setPalette(look);
    });
}

} // namespace qm::kit
