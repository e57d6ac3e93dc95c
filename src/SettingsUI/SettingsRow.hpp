#pragma once

#include <QAbstractButton>
#include <QColor>
#include <QWidget>

#include <functional>
#include <optional>
#include <string>
#include <vector>

class QHBoxLayout;
class QLabel;

namespace qm {

class SettingsIconBadge;

/// A settings row: an icon badge (26 points, corner 6.5) when it has a symbol, the title (13 points, medium) over an
/// optional subtitle (11 points, secondary, wrapping onto as many lines as it needs), a flexible space and a
/// trailing control that keeps its own size while the title column gives way. Padding 14 at the sides and 11
/// above and below, so with a badge the title begins 52 points in.
class SettingsRow : public QWidget {
    Q_OBJECT

public:
    static constexpr double badgeSize = 26;
    static constexpr double badgeCorner = 6.5;

    /// Takes `trailing` (none: no trailing control).
    SettingsRow(std::optional<std::string> symbol, std::vector<QColor> iconColors, const QString& title,
                const std::optional<QString>& subtitle, QWidget* trailing = nullptr, QWidget* parent = nullptr);

    void setTitle(const QString& title);
    void setSubtitle(const std::optional<QString>& subtitle);
    void setIconColors(std::vector<QColor> colors);

    QLabel* titleLabel() const { return title_; }
    /// The subtitle's label; hidden while the row has no subtitle.
    QLabel* subtitleLabel() const { return subtitle_; }
    /// None for a row without a symbol.
    SettingsIconBadge* badge() const { return badge_; }
    QWidget* trailing() const { return trailing_; }

private:
    SettingsIconBadge* badge_ = nullptr;
    QLabel* title_;
    QLabel* subtitle_;
    QWidget* trailing_;
};

/// An on/off switch: a capsule track in the accent colour while on, a faint one while off, with a white knob.
class SettingsSwitch final : public QAbstractButton {
    Q_OBJECT

public:
    explicit SettingsSwitch(QWidget* parent = nullptr);
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    static constexpr int focusRoom = 3; ///< the room the focus ring takes around the track on each side
};

/// A row whose trailing control is a switch. The switch carries the title as its accessible name. Flipping it
/// calls `onToggle` at once with the new value; setOn() shows a value set elsewhere without calling it.
class SettingsToggleRow : public SettingsRow {
    Q_OBJECT

public:
    SettingsToggleRow(std::string symbol, std::vector<QColor> iconColors, const QString& title,
                      const std::optional<QString>& subtitle, QWidget* parent = nullptr);

    bool isOn() const;
    void setOn(bool on);
    SettingsSwitch* toggle() const { return switch_; }

    std::function<void(bool)> onToggle;

private:
    SettingsSwitch* switch_;
};

/// An indented secondary line: an optional label (12 points, secondary), a flexible space and a content widget at
/// the trailing end. Padding `leadingInset` before, 14 after, 9 above and below.
class SettingsSubRow final : public QWidget {
    Q_OBJECT

public:
    /// Takes `content`.
    SettingsSubRow(const std::optional<QString>& label, double leadingInset, QWidget* content,
                   QWidget* parent = nullptr);

    /// None for a row without a label.
    QLabel* label() const { return label_; }
    QWidget* content() const { return content_; }

private:
    QLabel* label_ = nullptr;
    QWidget* content_;
};

} // namespace qm
