// The settings kit: rows bound to the user defaults, row and badge geometry, and the sidebar split view.
#include "Platform/Files/Files.hpp"
#include "Quillmark/UI/Support/Screenshots.hpp"
#include "SettingsUI/SettingsCard.hpp"
#include "SettingsUI/SettingsCardMessage.hpp"
#include "SettingsUI/SettingsDefaultsRows.hpp"
#include "SettingsUI/SettingsIconBadge.hpp"
#include "SettingsUI/SettingsLayout.hpp"
#include "SettingsUI/SettingsPaneScaffold.hpp"
#include "SettingsUI/SettingsRow.hpp"
#include "SettingsUI/SettingsSplitView.hpp"

#include <QComboBox>
#include <QLabel>
#include <QListWidget>
#include <QSplitter>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

namespace qm {
namespace {

/// A settings file of its own, a manual main queue and a record of what the rows told, in order.
struct DefaultsRowsWorld {
    // Declared first because the store's path is built from it; members are destroyed in reverse,
    // so the folder also outlives the store.
    TemporaryFolder folder{"Quillmark-settings-kit-"};
    Defaults store{folder.path() / "settings.json"};
    ManualMainQueue queue;
    std::vector<std::string> events;

    // The returned poster captures this, so the world has to stay in place and outlive the rows
    // that use it. The "posted " prefix tells notifications from the "action" entries in the
    // shared list.
    SettingsNotificationPoster poster() {
        return {queue, [this](const std::string& name) { events.push_back("posted " + name); }};
    }
};

TEST(SettingsDefaultsRowsTest, ToggleRowCallsItsActionThenPostsOnALaterTurn) {
    DefaultsRowsWorld w;
    SettingsDefaultsToggleRow row(
        "bell.fill", {}, QStringLiteral("Notify"), std::nullopt, "QMNotify", false, w.store, {"first", "second"},
        [&](bool on) { w.events.push_back(on ? "action on" : "action off"); }, w.poster());
    row.show();
    // Drains whatever showing the row may have queued, so the empty list below covers deferred
    // work as well.
    w.queue.runUntilIdle();
    EXPECT_TRUE(w.events.empty()) << "showing the row changes nothing";
    EXPECT_FALSE(row.isOn());

    QTest::mouseClick(row.toggle(), Qt::LeftButton);
    // Read before the queue is drained, so the click itself must have written the setting.
    EXPECT_TRUE(w.store.get(DefaultsKey<bool>{"QMNotify", false}));
    w.queue.runUntilIdle();
    QTest::mouseClick(row.toggle(), Qt::LeftButton);
    w.queue.runUntilIdle();
    // The whole sequence is compared, which fixes the order too: for each click the action comes
    // first, then the names in the order they were given.
    EXPECT_EQ(w.events, (std::vector<std::string>{"action on", "posted first", "posted second", "action off",
                                                  "posted first", "posted second"}));

    // Another writer of the same setting is followed while the row shows, and not while it is hidden.
    w.events.clear();
    // Written past the row, straight into the store. Once the queue is drained the visible row has
    // switched on and has run its action and posts as if clicked.
    w.store.set(DefaultsKey<bool>{"QMNotify", false}, true);
    w.queue.runUntilIdle();
    EXPECT_TRUE(row.isOn());
    EXPECT_EQ(w.events, (std::vector<std::string>{"action on", "posted first", "posted second"}));
    row.hide();
    w.events.clear();
    w.store.set(DefaultsKey<bool>{"QMNotify", false}, false);
    w.queue.runUntilIdle();
    EXPECT_TRUE(w.events.empty());
}

TEST(SettingsDefaultsRowsTest, SelectionRowDefaultsAndChanges) {
    const std::vector<SettingsSelectionOption> options{{"zip", "ZIP"}, {"dmg", "DMG"}};
    struct Case {
        const char* name;
        std::vector<SettingsSelectionOption> options;
        std::optional<std::string> defaultValue;
        std::string expected;
    };
    // The cases go down the fallback chain: a given default wins over the first option, without a
    // default the first option is taken, and with no options the value is the empty string.
    const Case cases[] = {
        {"given default", options, "dmg", "dmg"},
        {"first option", options, std::nullopt, "zip"},
        {"no options", {}, std::nullopt, ""},
    };
    for (const auto& c : cases) {
        // A fresh world per case keeps a stored "QMFormat" from one case out of the next.
        DefaultsRowsWorld w;
        SettingsDefaultsSelectionRow row("archivebox.fill", {}, QStringLiteral("Release as"), std::nullopt, "QMFormat",
                                         c.options, c.defaultValue, w.store, {}, nullptr, w.poster());
        // Read without showing the row or running the queue, so the starting value must be in
        // place after construction.
        EXPECT_EQ(row.selectedValue(), c.expected) << c.name;
    }

    DefaultsRowsWorld w;
    std::vector<std::string> actions;
    SettingsDefaultsSelectionRow row(
        "archivebox.fill", {}, QStringLiteral("Release as"), std::nullopt, "QMFormat", options, std::nullopt, w.store,
        {}, [&](const std::string& value) { actions.push_back(value); }, w.poster());
    row.show();
    w.queue.runUntilIdle();
    EXPECT_EQ(row.menu()->accessibleName(), "Release as");
    EXPECT_EQ(row.menu()->currentText(), "ZIP");
    // Choosing what is chosen already calls nothing; with no names nothing is scheduled either.
    emit row.menu()->activated(0);
    w.queue.runUntilIdle();
    EXPECT_TRUE(actions.empty());
    // Emitting the signal stands in for the user's pick: index 1 is "dmg". The signal alone
    // doesn't move the combo box's own current index, so the stored value and the action are what
    // is checked.
    emit row.menu()->activated(1);
    w.queue.runUntilIdle();
    EXPECT_EQ(w.store.get(DefaultsKey<std::string>{"QMFormat", ""}), "dmg");
    EXPECT_EQ(actions, std::vector<std::string>{"dmg"});
    EXPECT_TRUE(w.events.empty());
    EXPECT_EQ(w.queue.pendingCount(), 0u);
}

TEST(SettingsRowTest, TitleStartsAfterTheBadgeOrThePadding) {
    struct Case {
        std::optional<std::string> symbol;
        int titleX;
    };
    // With a badge the title starts at 52, without one at 14, so the badge and its gap take up 38
    // pixels.
    for (const auto& c : {Case{"gearshape.fill", 52}, Case{std::nullopt, 14}}) {
        QWidget host;
        auto* layout = new QVBoxLayout(&host);
        // With no margins in the host, the row gets the full 540 pixels.
        layout->setContentsMargins(0, 0, 0, 0);
        // The layout reparents the row to the host, which deletes it at the end of the pass.
        auto* row = new SettingsRow(c.symbol, {}, QStringLiteral("Title"), QStringLiteral("Subtitle"));
        layout->addWidget(row);
        host.resize(540, 80);
        host.show();
        // Lets the pending layout run; positions read earlier could be stale.
        QApplication::processEvents();
        EXPECT_EQ(row->titleLabel()->mapTo(row, QPoint(0, 0)).x(), c.titleX) << c.symbol.value_or("(none)");
        EXPECT_EQ(row->badge() != nullptr, c.symbol.has_value());
    }
}

TEST(SettingsRowTest, LongSubtitleWrapsAndTheTrailingControlKeepsItsWidth) {
    QWidget host;
    auto* layout = new QVBoxLayout(&host);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* button = new QLabel(QStringLiteral("A wide trailing control"));
    // Replacing 200 letters with "word " gives 200 words in 1000 characters, far more than fits on
    // one line of a 420-pixel row.
    auto* row =
        new SettingsRow("folder.fill", {}, QStringLiteral("Release folder"),
                        QString(200, QLatin1Char('x')).replace(QLatin1Char('x'), QStringLiteral("word ")), button);
    layout->addWidget(row);
    // The stretch takes up the spare height. Without it the row could be given the host's 400
    // pixels, and a tall subtitle would no longer prove wrapping.
    layout->addStretch(1);
    host.resize(420, 400);
    host.show();
    QApplication::processEvents();
    EXPECT_GE(button->width(), button->sizeHint().width());
    // More than two font heights means the text really wrapped, rather than being cut to one line.
    EXPECT_GT(row->subtitleLabel()->height(), 2 * row->subtitleLabel()->fontMetrics().height());
    // Both edges are mapped into the row's coordinates: the subtitle's right edge may touch the
    // control's left edge but not pass it.
    EXPECT_LE(row->subtitleLabel()->mapTo(row, QPoint(row->subtitleLabel()->width(), 0)).x(),
              button->mapTo(row, QPoint(0, 0)).x());
    testing::saveScreenshot(host, "settings-kit-long-row");
}

TEST(SettingsIconBadgeTest, EmptyColoursPaintGreyAndTheSymbolScalesWithTheBadge) {
    // An empty list still yields one colour to paint with; the count is checked here, not the
    // shade.
    EXPECT_EQ(SettingsIconBadge::paintedColors({}).size(), 1u);
    EXPECT_EQ(SettingsIconBadge::paintedColors({Qt::red}), std::vector<QColor>{QColor(Qt::red)});
    // The symbol is 0.52 of the badge: 26 * 0.52 = 13.52, and 20 * 0.52 = 10.4.
    EXPECT_DOUBLE_EQ(SettingsIconBadge::symbolSize(26), 13.52);
    EXPECT_DOUBLE_EQ(SettingsIconBadge::symbolSize(20), 10.4);
}

TEST(SettingsPaneScaffoldTest, ContentColumnIsAtMost540AndKeeps28AtEachSide) {
    struct Case {
        int width;
        int column;
    };
    // The column is the smaller of 540 and the width less 2 * 28. 800 leaves 744 and is capped at
    // 540, 596 leaves exactly 540, and 500 leaves 444.
    for (const auto& c : {Case{800, 540}, Case{596, 540}, Case{500, 444}}) {
        SettingsPaneScaffold scaffold(QStringLiteral("General"), QStringLiteral("Subtitle"), true,
                                      SettingsLayout::contentWidth,
                                      {new SettingsCard({new QLabel(QStringLiteral("x"))})});
        scaffold.resize(c.width, 500);
        scaffold.show();
        QApplication::processEvents();
        EXPECT_EQ(scaffold.column()->width(), c.column) << c.width;
    }
}

enum class KitPane { one, two, three };

// Two sections, one untitled and one titled. Items are counted across sections, so KitPane::three
// is item 2 although it is second in its own section.
std::vector<SettingsSidebarSection<KitPane>> kitSections() {
    return {{"a", std::nullopt, {{KitPane::one, "One", std::nullopt, "gearshape.fill", {}}}},
            {"b",
             std::string("Titled"),
             {{KitPane::two, "Two", std::string("With a subtitle"), "key.fill", {}},
              {KitPane::three, "Three", std::nullopt, "info.circle.fill", {}}}}};
}

TEST(SettingsSplitViewTest, SidebarOpensAtItsMinimumAndCantCollapse) {
    // Counts the detail views built, so that a needless rebuild can be noticed further down.
    int made = 0;
    SettingsSplitView<KitPane> view(kitSections(), KitPane::two, [&](const KitPane&) {
        ++made;
        return new QLabel(QStringLiteral("detail"));
    });
    view.resize(820, 600);
    view.show();
    QApplication::processEvents();
    EXPECT_GE(view.minimumWidth(), 720);
    EXPECT_GE(view.minimumHeight(), 520);
    EXPECT_TRUE(view.hasSetInitialWidth());
    EXPECT_EQ(view.splitter()->sizes().front(), 220);
    EXPECT_FALSE(view.splitter()->isCollapsible(0));
    EXPECT_FALSE(view.splitter()->isCollapsible(1));
    EXPECT_EQ(view.sidebar()->maximumWidth(), 380);
    testing::saveScreenshot(view, "settings-kit-split-view");

    // The user's divider stays where it is when another item is picked.
    view.splitter()->setSizes({300, 520});
    // Read back instead of assuming 300, since the splitter may adjust the sizes it is asked for.
    const int before = view.splitter()->sizes().front();
    std::vector<KitPane> picked;
    // Set after the view was built with KitPane::two, so the starting selection isn't recorded.
    view.onSelectionChange = [&](const KitPane& pane) { picked.push_back(pane); };
    // Item indexes and list rows needn't agree, so the item index is translated before the list is
    // driven.
    const int row = view.rowOfItem(2);
    view.sidebar()->setCurrentRow(row);
    EXPECT_EQ(view.selection(), KitPane::three);
    EXPECT_EQ(picked, std::vector<KitPane>{KitPane::three});
    EXPECT_EQ(view.splitter()->sizes().front(), before);
    const int madeBefore = made;
    // Clearing the list's selection (a click on empty space) keeps the item.
    view.sidebar()->clearSelection();
    // In Qt, clearSelection leaves the current item in place, so the current item is dropped as
    // well.
    view.sidebar()->setCurrentItem(nullptr);
    EXPECT_EQ(view.selection(), KitPane::three);
    EXPECT_EQ(made, madeBefore);
}

} // namespace
} // namespace qm
