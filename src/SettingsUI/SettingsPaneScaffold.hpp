#pragma once

#include <QWidget>

#include <initializer_list>

class QLabel;
class QVBoxLayout;

namespace qm {

namespace kit {
class PageView;
class Spinner;
} // namespace kit

/// The large title (22 points, bold) and the sentence under it (secondary, wrapping) at the top of a pane, with
/// 10 points above and 18 below.
class SettingsPaneHeader final : public QWidget {
    Q_OBJECT

public:
    SettingsPaneHeader(const QString& title, const QString& subtitle, QWidget* parent = nullptr);
    QLabel* titleLabel() const { return title_; }
    QLabel* subtitleLabel() const { return subtitle_; }

private:
    QLabel* title_;
    QLabel* subtitle_;
};

/// The caption above a group of cards: 13 points, semibold, secondary, 4 points in from the card's edge.
class SettingsSectionLabel final : public QWidget {
    Q_OBJECT

public:
    explicit SettingsSectionLabel(const QString& text, QWidget* parent = nullptr);
    QLabel* label() const { return label_; }

private:
    QLabel* label_;
};

/// A bar for the bottom of a pane: a divider on top, then a small busy indicator while busy, a status line of at
/// most two lines (the second ends with an ellipsis when the status is longer), a flexible space and the
/// owner's action buttons. At least 50 points high, 20 points of padding at the sides.
class SettingsStatusFooter final : public QWidget {
    Q_OBJECT

public:
    /// Takes `actions` (none: no buttons).
    SettingsStatusFooter(const QString& status, bool isBusy, QWidget* actions = nullptr, QWidget* parent = nullptr);

    void setStatus(const QString& status);
    QString status() const { return status_; }
    void setBusy(bool busy);
    bool isBusy() const;
    /// The status as shown: the lines it takes at the label's width, the second cut short with an ellipsis when
    /// there would be more.
    QString shownStatus() const;
    kit::Spinner* spinner() const { return spinner_; }

protected:
    void resizeEvent(QResizeEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void fitStatus();

    QString status_;
    kit::Spinner* spinner_;
    QLabel* statusLabel_;
};

/// The frame of a settings pane: a page on the window's background that scrolls vertically, with the header
/// (when shown) and the pane's blocks in a centred column at most `maximumContentWidth` wide, 28 points from the
/// sides, 18 from the top and 28 from the bottom, 14 points apart. A footer, when given, is pinned below the
/// scrolling page, which then ends above it; without one the page reaches the window's bottom edge.
class SettingsPaneScaffold final : public QWidget {
    Q_OBJECT

public:
    /// Takes the content blocks and the footer.
    SettingsPaneScaffold(const QString& title, const QString& subtitle, bool showsHeader, double maximumContentWidth,
                         std::initializer_list<QWidget*> content = {}, QWidget* footer = nullptr,
                         QWidget* parent = nullptr);

    /// Adds a block below the others.
    void add(QWidget* block);

    /// None when the header isn't shown.
    SettingsPaneHeader* header() const { return header_; }
    QWidget* column() const { return column_; }
    kit::PageView* page() const { return page_; }
    /// None without a footer.
    QWidget* footer() const { return footer_; }

private:
    SettingsPaneHeader* header_ = nullptr;
    QWidget* column_;
    QVBoxLayout* columnLayout_;
    kit::PageView* page_;
    QWidget* footer_;
};

} // namespace qm
