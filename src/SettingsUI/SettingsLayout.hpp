#pragma once

namespace qm {

/// The sizes of the Settings window, in design points: the window, its sidebar column and a pane's content column.
struct SettingsLayout {
    SettingsLayout() = delete;

    static constexpr double windowWidth = 820;  ///< content width of a newly opened window
    static constexpr double windowHeight = 600; ///< content height of a newly opened window
    static constexpr double windowMinimumWidth = 720;
    static constexpr double windowMinimumHeight = 520;
    static constexpr double sidebarMinimumWidth = 220;
    /// The sidebar's ideal width; the window opens with the sidebar at its minimum width all the same.
    static constexpr double sidebarIdealWidth = 260;
    static constexpr double sidebarMaximumWidth = 380;
    /// The widest a pane's content column becomes.
    static constexpr double contentWidth = 540;
    static constexpr double contentHorizontalPadding = 28;
    static constexpr double contentTopPadding = 18;
    static constexpr double contentBottomPadding = 28;
    /// Between a pane's header and each of its top-level blocks.
    static constexpr double sectionSpacing = 14;
};

} // namespace qm
