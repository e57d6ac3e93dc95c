#pragma once

#include "Quillmark/UI/Presentation/Coordinating.hpp"
#include "SettingsUI/SettingsSplitView.hpp"

#include <QColor>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

// The Settings window's panes as data: their names, their sidebar entries and the title each pane shows.
namespace qm::settingsPanes {

/// Every pane, in order: general, apple, keys, advanced, about.
const std::vector<SettingsPane>& all();
/// The pane's stored name ("general", "apple", "keys", "advanced", "about").
std::string_view rawValue(SettingsPane pane);
/// The pane of a stored name; none for any other text.
std::optional<SettingsPane> fromRawValue(std::string_view rawValue);

/// The pane's sidebar entry: title, symbol and badge colours (top colour first).
std::string sidebarTitle(SettingsPane pane);
std::string symbol(SettingsPane pane);
std::vector<QColor> iconColors(SettingsPane pane);

/// The sidebar: three sections without titles ("quillmark": general; "release": apple, keys; "more": advanced,
/// about), their items without subtitles. Made once and shared.
const std::vector<SettingsSidebarSection<SettingsPane>>& sidebarSections();

/// The title and the sentence under it at the top of the pane.
struct Frame {
    std::string title;
    std::string subtitle;
    bool operator==(const Frame&) const = default;
};
Frame frame(SettingsPane pane);

} // namespace qm::settingsPanes
