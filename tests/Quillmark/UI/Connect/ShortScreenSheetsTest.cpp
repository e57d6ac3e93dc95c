// The connect flow's sheets on a laptop's short screen, under a real window system (the offscreen screen is taller
// than these sheets): a sheet with more to show than its screen has room for scrolls its content and keeps its
// buttons on the screen, squeezing nothing.
#include "SheetFixtures.hpp"

#include "Quillmark/UI/Connect/FinishSetupController.hpp"
#include "Quillmark/UI/Support/LayoutCheck.hpp"

#include <QGuiApplication>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>

namespace qm::testing {
namespace {

TEST(ShortScreenSheetsTest, FinishSetupWithItsCardsAndTheCheckedItemsScrollsAboveItsButtons) {
    if (QGuiApplication::primaryScreen()->availableGeometry().height() > 760)
        GTEST_SKIP() << "needs a screen shorter than the checked page (run under xvfb-run with a 1280x720 screen)";
    SheetHost host;
    ScreenHarness h;
    SessionFixture f(h, sampleContainer(h, "Tally"));
    f.read();
    f.session->setUploadFolderText("https://cdn.example.com/tally/");
    ASSERT_TRUE(f.apply());
    const Uuid project = f.session->projectID;

    FinishSetupController finish(h.context(), project);
    host.present(finish);
    settleUntil(h, [&] { return finish.page().has_value() && shown<QPushButton>(finish, "saveBackup"); });
    h.dialogs.scriptedSavePanels.push_back(h.root() / "Tally Update Key Backup.txt");
    click(shown<QPushButton>(finish, "saveBackup"));
    settleUntil(h, [&] { return h->project(project)->keyBackup.kind == KeyBackupState::Case::saved; });
    click(shown<QPushButton>(finish, "runCheck"));
    settleUntil(h, [&] {
        const auto checks = h->setupChecks.get();
        return checks.contains(project) && checks.at(project).kind == SetupCheckState::Kind::finished;
    });
    settle(h);
    // The check's items are what "Check My Setup" was pressed for: in view, not below the cards.
    auto* area = finish.findChild<QScrollArea*>();
    ASSERT_NE(area, nullptr);
    auto* items = shown<QWidget>(finish, "checkItems");
    ASSERT_NE(items, nullptr);
    const QRect seen(items->mapTo(area->viewport(), QPoint(0, 0)), items->size());
    EXPECT_TRUE(area->viewport()->rect().contains(seen) || seen.top() == 0)
        << "the items lie at " << seen.top() << "–" << seen.bottom() << " of a view " << area->viewport()->height()
        << " high";
    expectWholeLayout(finish, "short-screen-finish-setup-checked");
}

} // namespace
} // namespace qm::testing
