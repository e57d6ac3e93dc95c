#pragma once

#include <QScrollArea>

class QVBoxLayout;

namespace qm::kit {

/// Where a page puts its column for a given visible area, in design points.
struct PageGeometry {
    double columnWidth = 0;   ///< the visible width less 56, not below 0 and not above the page's maximum
    double minimumHeight = 0; ///< added to the visible height: the document is at least that tall
    double centring = 0;      ///< the centred column's vertical offset from the middle
    bool operator==(const PageGeometry&) const = default;
};

/// The column of a page `visibleWidth` wide whose content is inset by `insetTop` and `insetBottom` (a toolbar
/// over the content), at most `maxWidth` wide.
PageGeometry pageGeometry(double visibleWidth, double maxWidth, double insetTop, double insetBottom);
/// Whether a page laid out for `shown` must lay out again for `target`: some value moves by half a point or more
/// (the centring only for a centred page). Smaller moves are ignored, so layout never loops.
bool pageNeedsLayout(const PageGeometry& shown, const PageGeometry& target, bool centred);

/// A scrolling page with a column of limited width in its middle: at the top below `topInset`, or centred
/// vertically (never above `topInset`; a column taller than the page starts there and scrolls). The column always
/// has at least 36 points of room below it. Callers use maximum widths of 600 to 640 and insets of 30 to 52.
class PageView final : public QScrollArea {
    Q_OBJECT

public:
    /// Takes ownership of `column`.
    PageView(QWidget* column, bool centred, double maxWidth, double topInset, QWidget* parent = nullptr);

    QWidget* column() const { return column_; }
    /// The room kept below the column (36 points unless set).
    void setBottomInset(double inset);
    bool isCentred() const { return centred_; }
    const PageGeometry& geometryShown() const { return shown_; }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void applyGeometry();

    QWidget* column_;
    QVBoxLayout* documentLayout_ = nullptr;
    bool centred_;
    double maxWidth_;
    PageGeometry shown_;
};

} // namespace qm::kit
