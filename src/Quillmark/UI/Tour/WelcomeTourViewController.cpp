/*
 * Runs the tour on screen: it holds the current page, swaps page views and rebuilds the footer to
 * match. Buttons, dots and arrow keys all lead to showPage, which ends a running transition,
 * replaces the page view, starts the next transition if one is due, and then updates dots, footer
 * and focus. A transition animates two still pictures on an overlay while the real new page
 * already sits beneath it, so cutting it short only means removing the overlay. Finishing is left
 * to the model; the view does not close itself.
 */
#include "Quillmark/UI/Tour/WelcomeTourViewController.hpp"

#include "Quillmark/UI/Kit/Buttons.hpp"
#include "Quillmark/UI/Kit/Labels.hpp"
#include "Quillmark/UI/Tour/ReducedMotion.hpp"
#include "Quillmark/UI/Tour/TourPageDots.hpp"
#include "Quillmark/UI/Tour/WelcomeTourPages.hpp"

#include <QFrame>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>
#include <QVariantAnimation>

namespace qm {

namespace {

constexpr int transitionMilliseconds = 350;

/// The old and the new page as pictures over the page area while a page change runs: sliding sideways, or the old
/// one fading away over the new one.
class TransitionOverlay final : public QWidget {
public:
    TransitionOverlay(TourTransition transition, QPixmap from, QPixmap to, QWidget* parent)
        : QWidget(parent), transition_(transition), from_(std::move(from)), to_(std::move(to)) {
        // Clicks during the transition go through to the new page beneath.
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }
    void setProgress(double progress) {
        progress_ = progress;
        update();
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        // The grabbed pictures can have transparent parts; without this fill the live page under
        // the overlay would show through them.
        painter.fillRect(rect(), palette().color(QPalette::Window));
        const double width = this->width();
        switch (transition_) {
        case TourTransition::fade:
            // The new page is drawn solid and the old one over it: at progress 0.25 the old page
            // still has an opacity of 0.75.
            painter.drawPixmap(0, 0, to_);
            painter.setOpacity(1 - progress_);
            painter.drawPixmap(0, 0, from_);
            break;
        case TourTransition::pushFromRight:
            // The two pictures stay exactly one width apart, so they move as one strip. At width
            // 800 and progress 0.25 the old page is at -200 and the new one at 600.
            painter.drawPixmap(QPointF(-width * progress_, 0), from_);
            painter.drawPixmap(QPointF(width * (1 - progress_), 0), to_);
            break;
        case TourTransition::pushFromLeft:
            // The mirror image: at width 800 and progress 0.25 the old page is at 200 and the new
            // one at -600.
            painter.drawPixmap(QPointF(width * progress_, 0), from_);
            painter.drawPixmap(QPointF(-width * (1 - progress_), 0), to_);
            break;
        case TourTransition::none:
            painter.drawPixmap(0, 0, to_);
            break;
        }
    }

private:
    TourTransition transition_;
    QPixmap from_;
    QPixmap to_;
    double progress_ = 0;
};

} // namespace

// Builds the parts that last for the whole tour: page host, separator, footer band and dots. What
// changes from page to page is filled in by showPage, which therefore has to be the last step.
WelcomeTourViewController::WelcomeTourViewController(ScreenContext context, std::function<bool()> reducesMotion,
                                                     QWidget* parent)
    : QWidget(parent), context_(context) {
    setObjectName(QStringLiteral("welcomeTourScreen"));
    motion_.clock = &context_.clock;
    // An empty function would throw when called, so the desktop's setting takes its place.
    motion_.reducesMotion = reducesMotion ? std::move(reducesMotion) : std::function<bool()>(desktopReducesMotion);

    pageHost_ = new QWidget;
    pageHost_->setObjectName(QStringLiteral("tourPageHost"));
    auto* hostLayout = new QVBoxLayout(pageHost_);
    hostLayout->setContentsMargins(0, 0, 0, 0);

    auto* separator = new QFrame;
    separator->setFrameShape(QFrame::HLine);
    separator->setFrameShadow(QFrame::Plain);
    separator->setForegroundRole(QPalette::Mid);

    auto* band = new QWidget;
    band->setObjectName(QStringLiteral("tourFooter"));
    band->setFixedHeight(63);
    footer_ = new QHBoxLayout(band);
    footer_->setContentsMargins(28, 0, 28, 0);
    footer_->setSpacing(10);

    // The dots are not in a layout yet; the first updateFooter puts them into the footer.
    dots_ = new TourPageDots(int(allWelcomeTourPages.size()));
    // The guarded pointer turns the callback into a no-op once the tour is gone, and an index
    // without a page is ignored.
    dots_->onSelect = [self = QPointer<WelcomeTourViewController>(this)](int index) {
        const auto page = welcomeTourPage(index);
        if (page && self)
            self->showPage(*page);
    };

    auto* root = new QVBoxLayout(this);
    root->setContentsMargins(0, 0, 0, 0);
    root->setSpacing(0);
    root->addWidget(pageHost_, 1);
    root->addWidget(separator);
    root->addWidget(band);
    // A click gives it the arrow keys; Tab goes to its buttons, never to the screen itself.
    setFocusPolicy(Qt::ClickFocus);

    // current_ is still null and the view is not visible yet, so this first page appears without a
    // transition.
    showPage(Page::welcome);
}

WelcomeTourViewController::~WelcomeTourViewController() = default;

// Does nothing on the last page; leaving the tour from there is the job of finish.
void WelcomeTourViewController::next() {
    if (const auto following = nextTourPage(page_))
        showPage(*following);
}

void WelcomeTourViewController::back() {
    if (const auto previous = previousTourPage(page_))
        showPage(*previous);
}

// Only tells the model; this view stays as it is until its owner reacts.
void WelcomeTourViewController::finish() {
    context_.model.dismissWelcomeTour();
}

// The order matters: the old page must be grabbed before it is deleted, and page_ must be set
// before updateFooter reads it. Showing the current page again also rebuilds it, but without a
// transition.
void WelcomeTourViewController::showPage(Page page) {
    // Removes the overlay of an earlier change first, so that quick page turns do not stack
    // overlays.
    finishTransition();
    const Page old = page_;
    page_ = page;
    // The reduced motion setting is asked for only when this is true, since nothing is animated
    // off screen.
    const bool onScreen = isVisible() && window() != nullptr && window()->isVisible();
    const TourTransition transition =
        tourTransition(current_ != nullptr, onScreen, old, page, onScreen && motion_.reducesMotion());
    QPixmap from;
    // Any transition other than none implies that current_ is not null, because tourTransition was
    // told whether a page exists.
    if (transition != TourTransition::none)
        from = current_->grab();
    delete current_;
    current_ = makeTourPage(page, motion_).release();
    // The page scrolls with the wheel; the keyboard stays with the footer, where the arrows turn pages.
    current_->setFocusPolicy(Qt::NoFocus);
    pageHost_->layout()->addWidget(current_);
    lastTransition_ = transition;
    if (transition != TourTransition::none) {
        // The layout has not placed the new page yet; without this the picture would be grabbed at
        // the wrong size.
        current_->setGeometry(pageHost_->rect());
        animate(transition, from, current_->grab());
    }
    dots_->setPage(int(page));
    dots_->refresh();
    updateFooter();
    // Must follow updateFooter, which has just replaced the button that is to take the focus.
    focusPrimaryButton();
}

// Lays the overlay over the page area and drives its progress from 0 to 1. The overlay is a child
// of pageHost_ but not part of its layout, so its geometry is set by hand.
void WelcomeTourViewController::animate(TourTransition transition, const QPixmap& from, const QPixmap& to) {
    auto* overlay = new TransitionOverlay(transition, from, to, pageHost_);
    overlay->setGeometry(pageHost_->rect());
    overlay->show();
    overlay->raise();
    overlay_ = overlay;
    // As a child of the overlay the animation is destroyed with it, and both guarded pointers then
    // become null.
    auto* animation = new QVariantAnimation(overlay);
    animation->setStartValue(0.0);
    animation->setEndValue(1.0);
    animation->setDuration(transitionMilliseconds);
    // Slow at both ends: after a quarter of the time, 87.5 ms, progress is only 0.125.
    animation->setEasingCurve(QEasingCurve::InOutQuad);
    connect(animation, &QVariantAnimation::valueChanged, overlay,
            [overlay](const QVariant& value) { overlay->setProgress(value.toDouble()); });
    // Removing the overlay uncovers the real page, which has been in place since before the
    // animation began.
    connect(animation, &QVariantAnimation::finished, overlay, &QObject::deleteLater);
    animation_ = animation;
    animation->start();
}

// Can be called at any time: after a transition has run out both pointers are null, and deleting
// null does nothing. The animation is stopped first so that it no longer drives the overlay about
// to be deleted.
void WelcomeTourViewController::finishTransition() {
    if (animation_)
        animation_->stop();
    delete overlay_.data();
}

void WelcomeTourViewController::updateFooter() {
    // Every item but the dots is made afresh for the page.
    while (QLayoutItem* item = footer_->takeAt(0)) {
        // Later, because the button that changed the page may be the one being removed.
        if (QWidget* widget = item->widget(); widget != nullptr && widget != dots_) {
            // Taking the item out of the layout leaves the widget a visible child of the band, so
            // it is hidden until the deferred deletion happens.
            widget->hide();
            widget->deleteLater();
        }
        // This frees only the layout item; the dots widget survives and is added again below.
        delete item;
    }
    // The old button is on its way out, so the pointer must not be used for focus or Return until
    // a new one is set.
    primary_ = nullptr;
    footer_->addWidget(dots_, 0, Qt::AlignVCenter);
    // Pushes everything after the dots to the trailing end.
    footer_->addStretch(1);
    // Read each time the footer is made, so the last page's button title reflects the projects at
    // that moment.
    const bool hasApps = !context_.model.projects.get().empty();
    for (const TourFooterItem& item : tourFooterItems(page_, hasApps)) {
        QWidget* widget = nullptr;
        QPushButton* button = nullptr;
        const QString title = kit::qs(item.title);
        switch (item.kind) {
        case TourFooterItem::Kind::caption: {
            QLabel* caption = kit::captionLabel(title);
            caption->setObjectName(QStringLiteral("tourCaption"));
            caption->setWordWrap(false);
            footer_->addWidget(caption, 0, Qt::AlignVCenter);
            caption->show();
            // The caption stands a little apart from the button after it.
            footer_->addSpacing(4);
            // A caption has no action and takes no keys, so it skips the button wiring below.
            continue;
        }
        case TourFooterItem::Kind::skip:
            button = kit::linkButton(title, kit::Tone::secondaryLabel, 13, kit::Weight::medium);
            button->setObjectName(QStringLiteral("tourSkipButton"));
            break;
        case TourFooterItem::Kind::back:
            button = kit::pushButton(title, kit::ControlSize::large);
            button->setObjectName(QStringLiteral("tourBackButton"));
            break;
        case TourFooterItem::Kind::primary:
            button = kit::pushButton(title, kit::ControlSize::large, true);
            button->setObjectName(QStringLiteral("tourPrimaryButton"));
            // Return presses it: it holds the focus after every page change, and the tour forwards a Return
            // that reaches it from elsewhere.
            button->setAutoDefault(true);
            primary_ = button;
            break;
        }
        widget = button;
        // The focused button sees a key before the tour does, so the arrows have to be caught on
        // the button itself.
        button->installEventFilter(this);
        switch (item.action) {
        case TourFooterItem::Action::next:
            connect(button, &QPushButton::clicked, this, &WelcomeTourViewController::next);
            break;
        case TourFooterItem::Action::back:
            connect(button, &QPushButton::clicked, this, &WelcomeTourViewController::back);
            break;
        case TourFooterItem::Action::finish:
            connect(button, &QPushButton::clicked, this, &WelcomeTourViewController::finish);
            break;
        case TourFooterItem::Action::none:
            break;
        }
        footer_->addWidget(widget, 0, Qt::AlignVCenter);
        // Shown now rather than when the layout gets round to it, so the primary button can take the focus.
        widget->show();
    }
}

void WelcomeTourViewController::focusPrimaryButton() {
    // Before the tour is on screen this does nothing; showEvent calls it again once the view
    // appears.
    if (primary_ != nullptr && isVisible() && window() != nullptr && window()->isVisible())
        primary_->setFocus(Qt::OtherFocusReason);
}

void WelcomeTourViewController::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    focusPrimaryButton();
}

// Return and Enter click the primary button, arrows turn pages, and everything else is refused. An
// arrow at either end still counts as taken.
bool WelcomeTourViewController::handleKey(int key) {
    if ((key == Qt::Key_Return || key == Qt::Key_Enter) && primary_ != nullptr) {
        // The click can run showPage and replace primary_ before it returns, so the pointer is not
        // touched afterwards.
        primary_->click();
        return true;
    }
    TourKey tourKey = TourKey::other;
    if (key == Qt::Key_Right)
        tourKey = TourKey::rightArrow;
    else if (key == Qt::Key_Left)
        tourKey = TourKey::leftArrow;
    const TourKeyOutcome outcome = tourKeyOutcome(page_, tourKey);
    if (!outcome.handled)
        return false;
    if (outcome.show)
        showPage(*outcome.show);
    return true;
}

// A key the tour does not take goes to QWidget, which ignores it so that it travels on to the
// parent.
void WelcomeTourViewController::keyPressEvent(QKeyEvent* event) {
    if (handleKey(event->key()))
        event->accept();
    else
        QWidget::keyPressEvent(event);
}

// Returning true keeps the arrow from the button, which would otherwise move the focus. The page
// turn may already have hidden the watched button and scheduled its deletion, so it is not used
// after handleKey.
bool WelcomeTourViewController::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        // The focused button presses itself on Return and Space; only the arrows are the tour's.
        if ((key == Qt::Key_Left || key == Qt::Key_Right) && handleKey(key))
            return true;
    }
    return QWidget::eventFilter(watched, event);
}

} // namespace qm
