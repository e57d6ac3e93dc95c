#pragma once

#include "Quillmark/UI/Kit/ElidedLabel.hpp"
#include "Quillmark/UI/Kit/Labels.hpp"
#include "Quillmark/UI/Kit/WrappingLabel.hpp"

#include <QEvent>
#include <QFontMetricsF>
#include <QPushButton>
#include <QRadioButton>

#include <algorithm>
#include <cmath>

namespace qm::kit {

/// The title a button shows in `room` pixels: `before + name + after` whole when it fits; else the name shortened
/// in the middle with "…" (only "…" when nothing of it fits), so the verb and the ending always show. The name, whole
/// or shortened, is set apart (`isolatedName`): "Remove " + a right-to-left name + "…" keeps its "…" at the end.
QString fittedTitle(const QFont& font, int room, const QString& before, const QString& name, const QString& after);

/// A button whose title is a verb, a name and an ending, such as "Remove " + the app's name + "…". When its row
/// has less room than the whole title, the name is shortened in the middle with "…" and the verb and the ending
/// always show, so a destructive button never reads as a bare name. Line breaks in the name show as spaces.
/// `Button` is a push button or a radio button ("A channel in " + the app + "'s feed").
template <class Button> class ElidingTitleButton final : public Button {
public:
    explicit ElidingTitleButton(QWidget* parent = nullptr) : Button(parent) {
        this->setProperty(elidesProperty, true);
        this->setSizePolicy(QSizePolicy::Preferred, this->sizePolicy().verticalPolicy());
    }

    void setTitle(const QString& before, const QString& name, const QString& after) {
        const QString line = oneLine(name);
        if (before == before_ && line == name_ && after == after_)
            return;
        before_ = before;
        name_ = line;
        after_ = after;
        fit();
        this->updateGeometry();
    }
    /// Shows the whole title as the tool tip while the title is shortened, and no tool tip while it is whole.
    void setToolTipWhenShortened() {
        tipWhenShortened_ = true;
        fit();
    }
    /// The whole title, as it reads when there is room for it.
    QString fullTitle() const { return before_ + isolatedName(name_) + after_; }

    QSize sizeHint() const override { return {chrome() + advance(fullTitle()), Button::sizeHint().height()}; }
    QSize minimumSizeHint() const override {
        return {chrome() + advance(before_ + QStringLiteral("…") + after_), Button::sizeHint().height()};
    }

protected:
    void resizeEvent(QResizeEvent* event) override {
        Button::resizeEvent(event);
        fit();
    }
    void changeEvent(QEvent* event) override {
        Button::changeEvent(event);
        if (event->type() == QEvent::FontChange || event->type() == QEvent::StyleChange)
            fit();
    }

private:
    /// Rounded up, as eliding compares exact widths.
    int advance(const QString& title) const {
        return static_cast<int>(std::ceil(QFontMetricsF(this->font()).horizontalAdvance(title)));
    }
    /// The button's width around its title (bezel, padding, indicator, icon): its own size hint less its title.
    int chrome() const {
        QString shown = this->text();
        shown.replace(QLatin1String("&&"), QLatin1String("&"));
        return std::max(0, Button::sizeHint().width() - advance(shown));
    }
    void fit() {
        // Before the first layout the button has no width yet: the whole title.
        const int room = this->width() > 0 ? this->width() - chrome() : advance(fullTitle());
        QString title = fittedTitle(this->font(), room, before_, name_, after_);
        if (tipWhenShortened_)
            this->setToolTip(title != fullTitle() ? plainToolTip(fullTitle()) : QString());
        title.replace(QLatin1Char('&'), QLatin1String("&&"));
        if (title != this->text())
            this->setText(title);
    }

    QString before_;
    QString name_;
    QString after_;
    bool tipWhenShortened_ = false;
};

using ElidingButton = ElidingTitleButton<QPushButton>;
using ElidingRadioButton = ElidingTitleButton<QRadioButton>;

} // namespace qm::kit
