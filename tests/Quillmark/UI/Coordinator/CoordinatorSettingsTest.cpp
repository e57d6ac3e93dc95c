// The Settings window's keeping rule and the notary key sheet's opening, through the coordinator's factories.
#include "Quillmark/UI/Coordinator/Coordinator.hpp"
#include "Quillmark/UI/Support/ScreenHarness.hpp"

#include <QApplication>
#include <QDialog>
#include <QMainWindow>
#include <QPointer>

#include <gtest/gtest.h>

namespace qm {
namespace {

class CoordinatorSettingsTest : public ::testing::Test {
protected:
    CoordinatorSettingsTest() {
        SheetFactory sheets;
        sheets.settingsWindow = [this](const ScreenContext&, SettingsPane pane) {
            madeAt.push_back(pane);
            auto window = std::make_unique<QWidget>(nullptr, Qt::Window);
            window->setObjectName(QStringLiteral("settingsWindow"));
            return window;
        };
        sheets.notaryKey = [this](const ScreenContext&, std::function<void()> onClose) {
            closeSheet = std::move(onClose);
            auto sheet = std::make_unique<QDialog>();
            sheet->setObjectName(QStringLiteral("notaryKeySheet"));
            return sheet;
        };
        coordinator = std::make_unique<Coordinator>(*h, h.dialogs, h.workspace, h.queue, *h.clock, h.scheduler,
                                                    std::move(sheets));
        window.resize(900, 600);
        window.show();
        coordinator->setMainWindow(&window);
    }

    testing::ScreenHarness h;
    std::unique_ptr<Coordinator> coordinator;
    QMainWindow window;
    std::vector<SettingsPane> madeAt;
    std::function<void()> closeSheet;
};

TEST_F(CoordinatorSettingsTest, APlainOpenKeepsTheWindowAndAPaneMakesItAnew) {
    coordinator->showSettings(std::nullopt);
    ASSERT_EQ(madeAt, std::vector<SettingsPane>{SettingsPane::general});
    QPointer<QWidget> first = coordinator->settingsWindow();
    ASSERT_TRUE(first);
    EXPECT_TRUE(first->isVisible());

    // Closed, then opened plainly: the same window comes back.
    first->close();
    coordinator->showSettings(std::nullopt);
    EXPECT_EQ(coordinator->settingsWindow(), first.data());
    EXPECT_EQ(madeAt.size(), 1u);
    EXPECT_TRUE(first->isVisible());

    // At a pane: the open window goes and a new one opens there.
    coordinator->showSettings(SettingsPane::keys);
    EXPECT_TRUE(first.isNull());
    EXPECT_EQ(madeAt, (std::vector<SettingsPane>{SettingsPane::general, SettingsPane::keys}));
    EXPECT_TRUE(coordinator->settingsWindow()->isVisible());
}

TEST_F(CoordinatorSettingsTest, TheKeySheetOpensOnTheMainWindowAndClosesThroughItsAction) {
    coordinator->showNotaryKeySheet();
    ASSERT_EQ(coordinator->presentedSheets().size(), 1u);
    QPointer<QDialog> sheet = coordinator->presentedSheets().front();
    EXPECT_EQ(sheet->parentWidget(), &window);
    EXPECT_EQ(sheet->windowModality(), Qt::WindowModal);
    ASSERT_TRUE(closeSheet);
    closeSheet();
    EXPECT_FALSE(sheet && sheet->isVisible());
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(sheet.isNull());
    closeSheet(); // a check that ends after the sheet is gone closes nothing
    EXPECT_TRUE(h.dialogs.alerts.empty());
}

TEST_F(CoordinatorSettingsTest, TheKeySheetIsRefusedWhileAReleaseUsesTheKey) {
    const auto project = testing::placedProject(h, "Pebble", "https://example.com/pebble/");
    ReleaseJob job(Uuid::random(), project.id, "1.4", "57", "", std::nullopt, std::nullopt, ArchiveFormat::zip, true,
                   Timestamp{});
    job.stage = JobStage::waitingForApple;
    h->jobs.mutate([&](auto& all) { all[job.id] = job; });
    coordinator->showNotaryKeySheet();
    EXPECT_TRUE(coordinator->presentedSheets().empty());
    EXPECT_FALSE(closeSheet) << "no sheet was made";
    ASSERT_EQ(h.dialogs.alerts.size(), 1u);
    EXPECT_EQ(h.dialogs.alerts[0].request.messageText, "The notarization key can't change right now");
    EXPECT_EQ(h.dialogs.alerts[0].request.informativeText,
              "A release is working with the current key. Change it when the release finishes.");
}

} // namespace
} // namespace qm
