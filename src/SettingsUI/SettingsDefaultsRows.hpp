#pragma once

#include "Platform/Concurrency/MainQueue.hpp"
#include "Platform/Defaults/Defaults.hpp"
#include "Platform/Observation/ObservationLoop.hpp"
#include "SettingsUI/SettingsRow.hpp"

#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class QComboBox;

namespace qm {

/// One choice of a selection row: `id` is what the setting stores, `title` what the menu shows.
struct SettingsSelectionOption {
    std::string id;
    std::string title;
    bool operator==(const SettingsSelectionOption&) const = default;
};

/// Where the rows' notifications go. A row posts the names it was given, in order, through `post` on a later turn
/// of `queue`, always after its change action has returned, so listeners find the new value already stored.
struct SettingsNotificationPoster {
    MainQueue& queue;
    std::function<void(const std::string& name)> post;
};

/// Follows one setting while its row is shown: after every change of the stored value (by the row or by anyone
/// writing through the same settings object) it hands the new value to `changed`; the value found when the row
/// is shown, and writes that leave the value as it was, call nothing. Its own row holds it.
class SettingsDefaultsWatch final {
public:
    SettingsDefaultsWatch(Defaults& store, MainQueue& queue, std::function<std::string()> read,
                          std::function<void(const std::string&)> changed);
    /// Starts following (the row is shown); the value now is the one changes are measured from.
    void start();
    /// Stops following (the row is hidden): changes meanwhile call nothing.
    void stop();

private:
    void check();

    Defaults* store_;
    MainQueue* queue_;
    std::function<std::string()> read_;
    std::function<void(const std::string&)> changed_;
    std::optional<std::string> last_;
    std::unique_ptr<ObservationLoop> loop_;
};

/// A toggle row bound straight to a Boolean setting: flipping the switch writes the setting at once; each change
/// of the stored value calls `changeAction` with it and then posts `notificationsToPost`.
class SettingsDefaultsToggleRow final : public SettingsToggleRow {
    Q_OBJECT

public:
    SettingsDefaultsToggleRow(std::string symbol, std::vector<QColor> iconColors, const QString& title,
                              const std::optional<QString>& subtitle, std::string key, bool defaultValue,
                              Defaults& store, std::vector<std::string> notificationsToPost,
                              std::function<void(bool)> changeAction, SettingsNotificationPoster poster,
                              QWidget* parent = nullptr);

    /// The stored value (the default while the key holds none).
    bool value() const;

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    std::string key_;
    bool default_;
    Defaults* store_;
    SettingsDefaultsWatch watch_;
};

/// A row bound straight to a text setting with a pop-up menu of fixed options (at least 120, ideally 160 and at
/// most 220 points wide): choosing an entry writes its id at once; each change of the stored value calls
/// `changeAction` with it and then posts `notificationsToPost`. While the key holds nothing the value is the given
/// default, else the first option's id, else the empty text.
class SettingsDefaultsSelectionRow final : public SettingsRow {
    Q_OBJECT

public:
    SettingsDefaultsSelectionRow(std::string symbol, std::vector<QColor> iconColors, const QString& title,
                                 const std::optional<QString>& subtitle, std::string key,
                                 std::vector<SettingsSelectionOption> options, std::optional<std::string> defaultValue,
                                 Defaults& store, std::vector<std::string> notificationsToPost,
                                 std::function<void(const std::string&)> changeAction,
                                 SettingsNotificationPoster poster, QWidget* parent = nullptr);

    /// The stored value (the default while the key holds none).
    std::string selectedValue() const;
    QComboBox* menu() const { return menu_; }

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void showValue(const std::string& value);

    std::string key_;
    std::vector<SettingsSelectionOption> options_;
    std::string default_;
    Defaults* store_;
    QComboBox* menu_;
    SettingsDefaultsWatch watch_;
};

} // namespace qm

template <> struct std::hash<qm::SettingsSelectionOption> {
    std::size_t operator()(const qm::SettingsSelectionOption& option) const noexcept {
        const std::size_t id = std::hash<std::string>{}(option.id);
        return id ^ (std::hash<std::string>{}(option.title) + 0x9e3779b97f4a7c15ULL + (id << 6) + (id >> 2));
    }
};
