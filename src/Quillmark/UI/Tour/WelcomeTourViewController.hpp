#pragma once

#include "Quillmark/UI/Presentation/ScreenContext.hpp"
#include "Quillmark/UI/Tour/WelcomeTourArtwork.hpp"
#include "Quillmark/UI/Tour/WelcomeTourNavigation.hpp"

#include <QPointer>
#include <QWidget>

#include <functional>
#include <memory>

class QHBoxLayout;
class QPushButton;
class QVariantAnimation;

namespace qm {

class TourPageDots;

/// The four-page welcome tour that fills the main window's content area while the model shows it: the page, and
/// under a separator a 64-point footer with the page dots at its leading end and the page's buttons at its
/// trailing end. Pages change with the buttons, the dots and the arrow keys, pushing in sideways (or fading when
/// the desktop asks for reduced motion); the primary button always has the keyboard focus, so Return presses it.
/// "Skip Tour", "Connect Your App" and "Done" end the tour; the main window then shows what the model calls for.
class WelcomeTourViewController final : public QWidget {
    Q_OBJECT

public:
    using Page = WelcomeTourPage;

    /// `reducesMotion` none: the desktop's setting. The illustrations run on the context's clock.
    explicit WelcomeTourViewController(ScreenContext context, std::function<bool()> reducesMotion = {},
                                       QWidget* parent = nullptr);
    ~WelcomeTourViewController() override;

    Page page() const { return page_; }
    void next();
    void back();
    /// Ends the tour for good.
    void finish();
    /// Shows a page: built afresh, with a transition when a page already shows and the tour is on screen.
    void showPage(Page page);

    /// The page view shown now.
    QWidget* pageView() const { return current_; }
    TourPageDots* dots() const { return dots_; }
    /// The footer's last item.
    QPushButton* primaryButton() const { return primary_; }
    /// How the last page change looked.
    TourTransition lastTransition() const { return lastTransition_; }
    /// Ends a running transition at once (the new page in place).
    void finishTransition();

protected:
    void keyPressEvent(QKeyEvent* event) override;
    /// Arrows pressed on the footer's buttons turn pages instead of moving the focus between the buttons.
    bool eventFilter(QObject* watched, QEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void updateFooter();
    void focusPrimaryButton();
    /// What the tour does with a key: true when it took it.
    bool handleKey(int key);
    void animate(TourTransition transition, const QPixmap& from, const QPixmap& to);

    ScreenContext context_;
    TourMotion motion_;
    Page page_ = Page::welcome;
    QWidget* pageHost_;
    QWidget* current_ = nullptr;
    QHBoxLayout* footer_;
    TourPageDots* dots_;
    QPushButton* primary_ = nullptr;
    TourTransition lastTransition_ = TourTransition::none;
    QPointer<QWidget> overlay_;
    QPointer<QVariantAnimation> animation_;
};

} // namespace qm
