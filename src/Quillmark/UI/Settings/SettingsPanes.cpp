/*
 * Turns a settings pane into the fixed text, symbol name and colours shown for it, and a stored
 * name back into its pane. The lookups are switches over the panes, with a fallback after each for
 * a value outside the cases. The pane list and the sidebar are built on first use and then shared
 * by reference. The sidebar spells out its own order instead of reading the list, so a new pane
 * has to be entered in both.
 */
#include "Quillmark/UI/Settings/SettingsPanes.hpp"

#include "Quillmark/UI/Kit/Palette.hpp"

namespace qm::settingsPanes {

const std::vector<SettingsPane>& all() {
    static const std::vector<SettingsPane> panes{SettingsPane::general, SettingsPane::apple, SettingsPane::keys,
                                                 SettingsPane::advanced, SettingsPane::about};
    return panes;
}

// The returned views point at string literals, so they stay valid for the whole run. Changing a
// name here makes fromRawValue reject the old one.
std::string_view rawValue(SettingsPane pane) {
    switch (pane) {
    case SettingsPane::general:
        return "general";
    case SettingsPane::apple:
        return "apple";
    case SettingsPane::keys:
        return "keys";
    case SettingsPane::advanced:
        return "advanced";
    case SettingsPane::about:
        return "about";
    }
    // Reached only by a value outside the cases; its name then reads back as general, not as the
    // value it came from.
    return "general";
}

std::optional<SettingsPane> fromRawValue(std::string_view text) {
    // The comparison is exact, case included: "keys" gives SettingsPane::keys, while "Keys" runs
    // through the whole list and gives none.
    for (const auto pane : all())
        if (rawValue(pane) == text)
            return pane;
    return std::nullopt;
}

std::string sidebarTitle(SettingsPane pane) {
    switch (pane) {
    case SettingsPane::general:
        return "General";
    case SettingsPane::apple:
        return "Signing & Notarization";
    case SettingsPane::keys:
        return "Update Keys";
    case SettingsPane::advanced:
        return "Advanced";
    case SettingsPane::about:
        return "About";
    }
    return {};
}

std::string symbol(SettingsPane pane) {
    switch (pane) {
    case SettingsPane::general:
        return "gearshape.fill";
    case SettingsPane::apple:
        return "checkmark.seal.fill";
    case SettingsPane::keys:
        return "key.fill";
    case SettingsPane::advanced:
        return "wrench.and.screwdriver.fill";
    case SettingsPane::about:
        return "info.circle.fill";
    }
    return {};
}

std::vector<QColor> iconColors(SettingsPane pane) {
    switch (pane) {
    case SettingsPane::general:
        return {kit::grey(0.68), kit::grey(0.42)};
    case SettingsPane::apple:
        return {kit::systemBlue(), kit::systemIndigo()};
    case SettingsPane::keys:
        return {kit::systemOrange(), kit::systemRed()};
    case SettingsPane::advanced:
        return {kit::systemGray(), kit::systemBlue()};
    case SettingsPane::about:
        return {kit::grey(0.55), kit::systemBlue()};
    }
    return {};
}

const std::vector<SettingsSidebarSection<SettingsPane>>& sidebarSections() {
    // The lambda runs once, at the first call, so titles, symbols and colours are taken at that
    // moment and later calls return the same vector.
    static const std::vector<SettingsSidebarSection<SettingsPane>> sections = [] {
        const auto item = [](SettingsPane pane) {
            return SettingsSidebarItem<SettingsPane>{pane, sidebarTitle(pane), std::nullopt, symbol(pane),
                                                     iconColors(pane)};
        };
        return std::vector<SettingsSidebarSection<SettingsPane>>{
            {"quillmark", std::nullopt, {item(SettingsPane::general)}},
            {"release", std::nullopt, {item(SettingsPane::apple), item(SettingsPane::keys)}},
            {"more", std::nullopt, {item(SettingsPane::advanced), item(SettingsPane::about)}},
        };
    }();
    return sections;
}

// The titles repeat those of sidebarTitle as separate text, so renaming a pane means changing
// both.
Frame frame(SettingsPane pane) {
    switch (pane) {
    case SettingsPane::general:
        return {"General", "Choose how Quillmark tells you about releases and where it puts their files."};
    case SettingsPane::apple:
        return {"Signing & Notarization", "The certificate, Apple key, and Xcode Quillmark uses for every app."};
    case SettingsPane::keys:
        return {"Update Keys", "The keys that sign each app's updates. Keep a backup of every one."};
    case SettingsPane::advanced:
        return {"Advanced", "Quillmark's data on this Mac, and what to send with a problem report."};
    case SettingsPane::about:
        return {"About", "Quillmark builds, signs, and notarizes on your Mac."};
    }
    return {};
}

} // namespace qm::settingsPanes
