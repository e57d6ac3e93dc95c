#pragma once

#include <QLabel>
#include <QWidget>

namespace qm {

class SettingsSectionLabel;

/// A captioned group of a Settings pane: the caption, then 8 points below it the group's content (usually one
/// card).
class SettingsGroup final : public QWidget {
    Q_OBJECT

public:
    /// Takes `content`.
    SettingsGroup(const QString& title, QWidget* content, QWidget* parent = nullptr);
    SettingsSectionLabel* caption() const { return caption_; }
    QWidget* content() const { return content_; }

private:
    SettingsSectionLabel* caption_;
    QWidget* content_;
};

/// The mark at the end of a status row: a green check when ready, an orange exclamation mark otherwise, with no
/// visible text; a screen reader reads "Ready" or "Needs attention".
class StatusMark final : public QLabel {
    Q_OBJECT

public:
    explicit StatusMark(bool ready, QWidget* parent = nullptr);
    bool isReady() const { return ready_; }
    void setReady(bool ready);

private:
    void paintMark();
    bool ready_;
};

} // namespace qm
