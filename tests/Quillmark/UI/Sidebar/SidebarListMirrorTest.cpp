/*
 * Checks how a widget-free mirror of the model's project list decides between a reload, an update
 * in place and leaving the table alone, and how it translates selections and drops between table
 * and model. The fixture loads three projects with random ids before a case starts, so rows 0 to 2
 * are known. Drag state lives in the mirror: between beginDrag and endDrag a refresh answers
 * leaveAlone, and endDrag takes the current list and answers whether to reload. An accepted drop
 * reorders the mirror's rows at once, so later steps in a case build on earlier moves. The last
 * test covers the free function that builds the context menu from an optional lock reason.
 */
#include "Quillmark/UI/Sidebar/SidebarListMirror.hpp"

#include <gtest/gtest.h>

namespace qm {
namespace {

Project app(const std::string& name) {
    Project project;
    project.id = Uuid::random();
    project.name = name;
    return project;
}

std::vector<std::string> names(const std::vector<Project>& projects) {
    std::vector<std::string> result;
    for (const auto& p : projects)
        result.push_back(p.name);
    return result;
}

class SidebarListMirrorTest : public ::testing::Test {
protected:
    Project tally = app("Tally");
    Project pebble = app("Pebble");
    Project inkwell = app("Inkwell");
    // Copies the three projects above, and members initialise in declaration order, so this has to
    // stay below them.
    std::vector<Project> three{tally, pebble, inkwell};
    SidebarListMirror mirror;

    // An empty mirror must answer its first list with a reload. The fatal assertion keeps a case
    // from running on rows that were never loaded.
    void SetUp() override { ASSERT_EQ(mirror.refresh(three), SidebarListMirror::Refresh::reload); }
};

TEST_F(SidebarListMirrorTest, SameIdsUpdateRowsInPlaceAndAnotherListReloads) {
    auto renamed = three;
    renamed[1].name = "Pebble Pro";
    // Ids in the same order make it the same list, so the new name arrives without a reload.
    EXPECT_EQ(mirror.refresh(renamed), SidebarListMirror::Refresh::updateInPlace);
    EXPECT_EQ(mirror.rows()[1].name, "Pebble Pro");
    // The same three ids in another order already count as another list, and so does a shorter
    // list on the next line.
    EXPECT_EQ(mirror.refresh({pebble, tally, inkwell}), SidebarListMirror::Refresh::reload);
    EXPECT_EQ(mirror.refresh({pebble, tally}), SidebarListMirror::Refresh::reload);
    EXPECT_EQ(names(mirror.rows()), (std::vector<std::string>{"Pebble", "Tally"}));
}

TEST_F(SidebarListMirrorTest, ADragKeepsTheTableUntilItEndsThenReloadsOnceIfTheListChanged) {
    mirror.beginDrag();
    EXPECT_EQ(mirror.refresh({tally, pebble}), SidebarListMirror::Refresh::leaveAlone);
    // The answer leaveAlone doesn't lose the change: this flag holds it until the drag ends.
    EXPECT_TRUE(mirror.reloadAfterDrag());
    // Back to the first list during the drag: the reload stays due.
    EXPECT_EQ(mirror.refresh(three), SidebarListMirror::Refresh::leaveAlone);
    EXPECT_TRUE(mirror.reloadAfterDrag());
    EXPECT_EQ(mirror.rows().size(), 3U);
    // The list given here decides the final rows: the last refresh brought three projects, yet two
    // remain afterwards. Ending the drag also clears both the dragging state and the due reload.
    EXPECT_TRUE(mirror.endDrag({tally, pebble}));
    EXPECT_FALSE(mirror.dragging());
    EXPECT_FALSE(mirror.reloadAfterDrag());
    EXPECT_EQ(names(mirror.rows()), (std::vector<std::string>{"Tally", "Pebble"}));

    // A drag with no change of the list reloads nothing.
    mirror.beginDrag();
    EXPECT_EQ(mirror.refresh({tally, pebble}), SidebarListMirror::Refresh::leaveAlone);
    EXPECT_FALSE(mirror.endDrag({tally, pebble}));
}

TEST_F(SidebarListMirrorTest, SelectionFollowsTheModelAndTheModelKeepsItsOwn) {
    struct ToSelect {
        std::optional<Uuid> model;
        int selected;
        std::optional<int> row;
    };
    // An empty row means the table needs no new selection. With Pebble in the model and row 0
    // selected, the answer is row 1; with row 1 already selected there is nothing to do.
    const ToSelect toSelect[] = {
        {pebble.id, -1, 1},
        {pebble.id, 0, 1},
        {pebble.id, 1, std::nullopt},      // already selected
        {std::nullopt, 2, std::nullopt},   // the model has no selection
        {Uuid::random(), 2, std::nullopt}, // not listed
    };
    for (const auto& c : toSelect)
        EXPECT_EQ(mirror.rowToSelect(c.model, c.selected), c.row) << c.selected;

    struct FromTable {
        int selected;
        std::optional<Uuid> model;
        std::optional<Uuid> set;
    };
    // An empty last value means the model is left as it is. Row 2 with Tally in the model gives
    // Inkwell's id, while -1 (no selection) and 3 (one past the last row) give nothing.
    const FromTable fromTable[] = {
        {2, tally.id, inkwell.id},    {0, std::nullopt, tally.id}, {0, tally.id, std::nullopt}, // no change
        {-1, tally.id, std::nullopt}, // the table lost its selection: the model keeps its own
        {3, tally.id, std::nullopt},
    };
    for (const auto& c : fromTable)
        EXPECT_EQ(mirror.selectionFromTable(c.selected, c.model), c.set) << c.selected;
}

TEST_F(SidebarListMirrorTest, OnlyAListOfTwoOrMoreCanBeDragged) {
    for (const int row : {0, 1, 2}) {
        EXPECT_TRUE(mirror.canDrag(row)) << row;
        EXPECT_EQ(mirror.dragText(row), three[std::size_t(row)].id.text());
    }
    // Both ends just outside the rows 0 to 2 are refused rather than read.
    EXPECT_FALSE(mirror.canDrag(-1));
    EXPECT_FALSE(mirror.canDrag(3));
    SidebarListMirror single;
    single.refresh({tally});
    EXPECT_FALSE(single.canDrag(0));
    EXPECT_EQ(single.dragText(0), std::nullopt);
}

TEST_F(SidebarListMirrorTest, DropsAreTheTablesOwnAndMustChangeTheOrder) {
    const std::string first = tally.id.text();
    std::string lower = first;
    // The cast matters because tolower is undefined for a negative char.
    for (auto& c : lower)
        c = char(std::tolower(static_cast<unsigned char>(c)));
    struct Case {
        bool fromThisTable;
        std::optional<std::string> text;
        int row;
        bool allowed;
    };
    // The row is a boundary counted before the move: 0 lies above the first row and 3 below the
    // last. Tally at row 0 would stay put at boundary 0 or 1, while 2 puts it between Pebble and
    // Inkwell.
    const Case cases[] = {
        {true, first, 2, true},         {true, first, 3, true},
        {true, lower, 3, true},                                                  // any case reads as the id
        {true, first, 0, false},                                                 // onto itself
        {true, first, 1, false},                                                 // just below itself
        {false, first, 3, false},                                                // another table or application
        {true, std::nullopt, 3, false},                                          // nothing of our type
        {true, "not an id", 3, false},  {true, Uuid::random().text(), 3, false}, // an app no longer listed
    };
    for (const Case& c : cases)
        EXPECT_EQ(mirror.canDrop(c.fromThisTable, c.text, c.row), c.allowed) << c.text.value_or("none") << " " << c.row;
}

TEST_F(SidebarListMirrorTest, DroppingTheFirstAtTheEndMovesItLast) {
    const auto move = mirror.acceptDrop(tally.id.text(), 3);
    ASSERT_TRUE(move.has_value());
    EXPECT_EQ(move->id, tally.id);
    EXPECT_EQ(move->from, 0U);
    EXPECT_EQ(move->to, 2U);
    // The drop row counts Tally's old place and the target index doesn't: boundary 3 less the one
    // row removed above it gives index 2.
    EXPECT_EQ(move->dropRow, 3);
    EXPECT_EQ(names(mirror.rows()), (std::vector<std::string>{"Pebble", "Inkwell", "Tally"}));

    // Moving the last up to the top.
    ASSERT_TRUE(mirror.acceptDrop(tally.id.text(), 0).has_value());
    EXPECT_EQ(names(mirror.rows()), (std::vector<std::string>{"Tally", "Pebble", "Inkwell"}));

    // Refused drops change nothing.
    EXPECT_FALSE(mirror.acceptDrop(tally.id.text(), 1).has_value());
    // Text that names no listed project and missing text are refused without touching the rows.
    EXPECT_FALSE(mirror.acceptDrop("nonsense", 3).has_value());
    EXPECT_FALSE(mirror.acceptDrop(std::nullopt, 3).has_value());
    EXPECT_EQ(names(mirror.rows()), (std::vector<std::string>{"Tally", "Pebble", "Inkwell"}));
}

TEST(SidebarContextMenu, RenameIsOfferedOnlyWhileTheSettingsCanChange) {
    using Action = SidebarMenuItem::Action;
    const auto open = sidebarContextMenu(std::nullopt);
    // Fatal, because the loop below indexes the six expected entries by the size of this menu.
    ASSERT_EQ(open.size(), 6U);
    const std::vector<std::pair<Action, std::string>> expected{
        {Action::rename, "Rename\u2026"},       {Action::separator, ""}, {Action::showInFinder, "Show in Finder"},
        {Action::openInXcode, "Open in Xcode"}, {Action::separator, ""}, {Action::appSettings, "App Settings\u2026"}};
    for (std::size_t i = 0; i < open.size(); ++i) {
        EXPECT_EQ(open[i].action, expected[i].first) << i;
        EXPECT_EQ(open[i].title, expected[i].second) << i;
        EXPECT_TRUE(open[i].enabled) << i;
        EXPECT_EQ(open[i].tooltip, std::nullopt) << i;
    }
    const std::string lock = "Tally is uploading. Its settings can't change until the upload finishes.";
    const auto locked = sidebarContextMenu(lock);
    EXPECT_FALSE(locked[0].enabled);
    // The reason is passed on word for word as the tool tip of the disabled item.
    EXPECT_EQ(locked[0].tooltip, lock);
    // Starts after Rename, since a lock leaves the other entries enabled.
    for (std::size_t i = 1; i < locked.size(); ++i)
        EXPECT_TRUE(locked[i].enabled) << i;
}

} // namespace
} // namespace qm
