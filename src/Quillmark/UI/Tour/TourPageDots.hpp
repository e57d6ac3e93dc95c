#pragma once

#include <QToolButton>
#include <QWidget>

#include <functional>
#include <vector>

namespace qm {

/// One dot of the tour's page indicator: a borderless button that reads "Page <n> of <m>", selected and with the
/// value "Current" on the page shown.
class TourPageDot final : public QToolButton {
    Q_OBJECT

public:
    explicit TourPageDot(int index, int count, QWidget* parent = nullptr);
    bool isCurrent() const { return current_; }
    void setCurrent(bool current);

private:
    bool current_ = false;
};

/// The page indicator at the leading end of the tour's footer: one small dot per page, the current one in the
/// accent colour. Clicking a dot reports its index; the owner then shows that page and sets `page`.
class TourPageDots final : public QWidget {
    Q_OBJECT

public:
    explicit TourPageDots(int count, QWidget* parent = nullptr);

    int page() const { return page_; }
    /// The index of the page shown; call refresh() after it.
    void setPage(int page) { page_ = page; }
    /// Brings every dot's colour and value in line with the page.
    void refresh();

    /// Called with the index of a clicked dot (the current one too); none: clicks change nothing.
    std::function<void(int)> onSelect;

    const std::vector<TourPageDot*>& dots() const { return dots_; }

private:
    int page_ = 0;
    std::vector<TourPageDot*> dots_;
};

} // namespace qm
