#include "Quillmark/UI/Presentation/SheetBackdrop.hpp"

#include <QCoreApplication>
#include <QDialog>
#include <QEvent>
#include <QPainter>
#include <QWidget>

namespace qm::kit {

namespace {

bool isSheet(const QDialog& dialog) {
    return dialog.windowModality() == Qt::WindowModal && dialog.parentWidget() != nullptr;
}

/// The dim layer: a child of the window over all its content, following its size; mouse events go through it to
/// the window, which the sheet blocks anyway.
class BackdropLayer final : public QWidget {
public:
    explicit BackdropLayer(QWidget& window) : QWidget(&window) {
        setObjectName(QString::fromLatin1(SheetBackdrop::layerName));
        setAttribute(Qt::WA_TransparentForMouseEvents);
        window.installEventFilter(this);
        setGeometry(window.rect());
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.fillRect(rect(), QColor(0, 0, 0, 70));
    }

    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched == parent() && event->type() == QEvent::Resize)
            setGeometry(parentWidget()->rect());
        return false;
    }
};

} // namespace

SheetBackdrop::SheetBackdrop(QObject* parent) : QObject(parent) {
    if (auto* application = QCoreApplication::instance())
        application->installEventFilter(this);
}

SheetBackdrop::~SheetBackdrop() {
    if (auto* application = QCoreApplication::instance())
        application->removeEventFilter(this);
}

QWidget* SheetBackdrop::shownLayer(const QWidget& window) {
    auto* layer = window.findChild<QWidget*>(QString::fromLatin1(layerName), Qt::FindDirectChildrenOnly);
    return layer != nullptr && layer->isVisible() ? layer : nullptr;
}

bool SheetBackdrop::eventFilter(QObject* watched, QEvent* event) {
    const auto type = event->type();
    if (type != QEvent::Show && type != QEvent::Hide && type != QEvent::Move)
        return false;
    if (!watched->isWidgetType())
        return false;
    auto* widget = static_cast<QWidget*>(watched);
    if (auto* dialog = qobject_cast<QDialog*>(widget); dialog != nullptr && isSheet(*dialog)) {
        // A dialog deleted while it shows hides first, so a hide covers both ways out.
        if (type == QEvent::Show)
            refresh(dialog->parentWidget()->window());
        else if (type == QEvent::Hide)
            refreshLater(dialog->parentWidget()->window());
    } else if (type == QEvent::Move && widget->isWindow() && shownLayer(*widget) != nullptr) {
        // A window manager that frames the window only after it showed: the layer goes.
        refreshLater(widget);
    }
    return false;
}

void SheetBackdrop::refreshLater(QPointer<QWidget> window) {
    // Later, not now: a sheet also hides while its window is being destroyed, children and all.
    QMetaObject::invokeMethod(
        this,
        [this, window] {
            if (window)
                refresh(window);
        },
        Qt::QueuedConnection);
}

void SheetBackdrop::refresh(QWidget* window) {
    bool sheetShows = false;
    for (const QDialog* dialog : window->findChildren<QDialog*>()) {
        if (dialog->isVisible() && isSheet(*dialog) && dialog->parentWidget()->window() == window)
            sheetShows = true;
    }
    const bool dim = sheetShows && isUnframed(window->frameGeometry(), window->geometry());
    auto* layer = window->findChild<QWidget*>(QString::fromLatin1(layerName), Qt::FindDirectChildrenOnly);
    if (!dim) {
        if (layer != nullptr)
            layer->hide();
        return;
    }
    if (layer == nullptr)
        layer = new BackdropLayer(*window);
    layer->setGeometry(window->rect());
    layer->raise();
    layer->show();
}

} // namespace qm::kit
