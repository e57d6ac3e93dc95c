#include "Quillmark/UI/Kit/ElidingButton.hpp"

#include "Quillmark/UI/Kit/ElidedLabel.hpp"
#include "Quillmark/UI/Kit/Labels.hpp"
#include "Quillmark/UI/Kit/WrappingLabel.hpp"

#include <QEvent>
#include <QStyle>
#include <QStyleOptionButton>

namespace qm::kit {

ElidingButton::ElidingButton(QWidget* parent) : QPushButton(parent) {
    setProperty(elidesProperty, true);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
}

void ElidingButton::setTitle(const QString& before, const QString& name, const QString& after) {
    const QString line = oneLine(name);
    if (before == before_ && line == name_ && after == after_)
        return;
    before_ = before;
    name_ = line;
    after_ = after;
    fit();
    updateGeometry();
}

int ElidingButton::titleWidth(const QString& title) const {
    return fontMetrics().horizontalAdvance(title);
}

int ElidingButton::chrome() const {
    QStyleOptionButton option;
    initStyleOption(&option);
    option.text.clear();
    const QSize inner(0, fontMetrics().height());
    const int withIcon = option.icon.isNull() ? 0 : option.iconSize.width() + 4;
    return style()->sizeFromContents(QStyle::CT_PushButton, &option, inner, this).width() + withIcon;
}

QSize ElidingButton::sizeHint() const {
    return {chrome() + titleWidth(fullTitle()), QPushButton::sizeHint().height()};
}

QSize ElidingButton::minimumSizeHint() const {
    return {chrome() + titleWidth(before_ + QStringLiteral("…") + after_), QPushButton::sizeHint().height()};
}

void ElidingButton::resizeEvent(QResizeEvent* event) {
    QPushButton::resizeEvent(event);
    fit();
}

void ElidingButton::changeEvent(QEvent* event) {
    QPushButton::changeEvent(event);
    if (event->type() == QEvent::FontChange || event->type() == QEvent::StyleChange)
        fit();
}

void ElidingButton::fit() {
    // Before the first layout the button has no width yet: show the whole title.
    const int room = width() > 0 ? width() - chrome() : titleWidth(fullTitle());
    QString title = fullTitle();
    if (titleWidth(title) > room) {
        const int forName = room - titleWidth(before_ + after_);
        title = before_ + fontMetrics().elidedText(name_, Qt::ElideMiddle, std::max(0, forName)) + after_;
        // A name with no room at all is only the ellipsis, so the verb still reads.
        if (title == before_ + after_)
            title = before_ + QStringLiteral("…") + after_;
    }
    setText(actionTitle(title));
}

} // namespace qm::kit
