#pragma once

#include <QMargins>
#include <QWidget>

#include <initializer_list>

class QVBoxLayout;

namespace qm {

/// The card that groups a pane's rows: its widgets stacked without gaps on a rounded rectangle (corner 12) of the
/// control background, with a hairline border of the label colour at 7 % and a soft shadow below. The widget keeps
/// `shadowRoom()` around the card for the shadow; rows inside draw no background, so nothing spills past the
/// corners. Hidden widgets take no room, which is how a pane shows a row only in some states.
class SettingsCard final : public QWidget {
    Q_OBJECT

public:
    explicit SettingsCard(std::initializer_list<QWidget*> content = {}, QWidget* parent = nullptr);

    /// Adds a widget below the others; the card takes it.
    void add(QWidget* widget);
    /// The room around the card's rounded rectangle (left, top, right, bottom).
    static QMargins shadowRoom() { return {3, 1, 3, 5}; }
    /// The rounded rectangle inside the widget.
    QRectF cardRect() const;

    static constexpr double cornerRadius = 12;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QVBoxLayout* layout_;
};

/// The hairline between two rows of a card: the system's divider at 60 %, from `leadingInset` to the trailing
/// edge.
class SettingsCardDivider final : public QWidget {
    Q_OBJECT

public:
    explicit SettingsCardDivider(double leadingInset, QWidget* parent = nullptr);
    double leadingInset() const { return leadingInset_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    double leadingInset_;
};

} // namespace qm
