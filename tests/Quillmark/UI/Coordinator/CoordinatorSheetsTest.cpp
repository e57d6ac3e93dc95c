// The coordinator's core: one sheet at a time on the main window, plain alerts, and App Settings through its
// factory.
#include "Quillmark/UI/Coordinator/Coordinator.hpp"
#include "Quillmark/UI/Support/ScreenHarness.hpp"
#include "Quillmark/UI/Support/Screenshots.hpp"

#include <QApplication>
#include <QDialog>
#include <QLabel>
#include <QMainWindow>
#include <QVBoxLayout>

#include <gtest/gtest.h>

namespace qm {
namespace {

std::unique_ptr<QDialog> namedSheet(const QString& name) {
    auto sheet = std::make_unique<QDialog>();
    sheet->setObjectName(name);
    auto* layout = new QVBoxLayout(sheet.get());
    layout->addWidget(new QLabel(name));
    return sheet;
}

class CoordinatorSheetsTest : public ::testing::Test {
protected:
    CoordinatorSheetsTest() {
        SheetFactory sheets;
        sheets.appSettings = [this](const ScreenContext&, const Uuid& projectID, AppSettingsTab tab) {
            settingsRequests.emplace_back(projectID, tab);
            return namedSheet(QStringLiteral("appSettingsSheet"));
        };
        coordinator = std::make_unique<Coordinator>(*h, h.dialogs, h.workspace, h.queue, *h.clock, h.scheduler,
                                                    std::move(sheets));
        window.resize(900, 600);
        window.show();
    }

    testing::ScreenHarness h;
    std::unique_ptr<Coordinator> coordinator;
    QMainWindow window;
    std::vector<std::pair<Uuid, AppSettingsTab>> settingsRequests;
};

TEST_F(CoordinatorSheetsTest, WithoutAMainWindowNothingIsPresented) {
    QPointer<QDialog> sheet;
    auto made = namedSheet(QStringLiteral("first"));
    sheet = made.get();
    coordinator->presentSheet(std::move(made));
    EXPECT_TRUE(sheet.isNull()) << "a sheet without a window is dropped unshown";
    EXPECT_TRUE(coordinator->presentedSheets().empty());
    coordinator->dismissSheet(); // nothing to dismiss: nothing happens

    coordinator->showAlert(AlertMessage("Add an app first."), AlertTitle("There's no history to export yet"));
    ASSERT_EQ(h.dialogs.alerts.size(), 1u);
    EXPECT_FALSE(h.dialogs.alerts.front().hadWindow) << "application-modal without a main window";
}

TEST_F(CoordinatorSheetsTest, OneSheetAtATime) {
    coordinator->setMainWindow(&window);
    coordinator->presentSheet(namedSheet(QStringLiteral("first")));
    ASSERT_EQ(coordinator->presentedSheets().size(), 1u);
    QDialog* first = coordinator->presentedSheets().front();
    EXPECT_EQ(first->parentWidget(), &window);
    EXPECT_EQ(first->windowModality(), Qt::WindowModal);
    QPointer<QDialog> firstAlive(first);

    coordinator->presentSheet(namedSheet(QStringLiteral("second")));
    QApplication::processEvents();
    const auto open = coordinator->presentedSheets();
    ASSERT_EQ(open.size(), 1u);
    EXPECT_EQ(open.front()->objectName(), QStringLiteral("second"));
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(firstAlive.isNull()) << "the replaced sheet is closed and goes";
    testing::saveScreenshot(*open.front(), "coordinator-sheet");

    coordinator->dismissSheet();
    EXPECT_TRUE(coordinator->presentedSheets().empty());
    coordinator->dismissSheet();
}

TEST_F(CoordinatorSheetsTest, AlertsKeepTitleAndMessageApart) {
    coordinator->setMainWindow(&window);
    coordinator->showAlert(AlertMessage("A release is working with the current key. Change it when the release "
                                        "finishes."),
                           AlertTitle("The notarization key can't change right now"));
    QWidget other;
    coordinator->showAlert(AlertMessage("body"), AlertTitle("headline"), &other);
    ASSERT_EQ(h.dialogs.alerts.size(), 2u);
    const auto& first = h.dialogs.alerts[0];
    EXPECT_EQ(first.request.messageText, "The notarization key can't change right now");
    EXPECT_EQ(first.request.informativeText,
              "A release is working with the current key. Change it when the release finishes.");
    EXPECT_EQ(first.request.style, AlertStyle::informational);
    ASSERT_EQ(first.request.buttons.size(), 1u);
    EXPECT_EQ(first.request.buttons.front().title, "OK");
    EXPECT_EQ(first.window, &window);
    EXPECT_EQ(h.dialogs.alerts[1].window, &other);
}

TEST_F(CoordinatorSheetsTest, AppSettingsOpensOnlyForAKnownProject) {
    coordinator->setMainWindow(&window);
    coordinator->showAppSettings(Uuid::random(), AppSettingsTab::upload);
    EXPECT_TRUE(settingsRequests.empty());
    EXPECT_TRUE(coordinator->presentedSheets().empty());

    const auto project = h.makeProject("Notes", h.root() / "Notes.xcodeproj");
    h.run(h->saveProject(project));
    coordinator->presentSheet(namedSheet(QStringLiteral("history")));
    coordinator->showAppSettings(project.id, AppSettingsTab::signing);
    ASSERT_EQ(settingsRequests.size(), 1u);
    EXPECT_EQ(settingsRequests.front(), std::make_pair(project.id, AppSettingsTab::signing));
    const auto open = coordinator->presentedSheets();
    ASSERT_EQ(open.size(), 1u);
    EXPECT_EQ(open.front()->objectName(), QStringLiteral("appSettingsSheet"));
    EXPECT_EQ(open.front()->windowTitle(), QStringLiteral("App Settings"));
}

TEST_F(CoordinatorSheetsTest, ScreensAreBuiltWithTheCoordinatorsOwnContext) {
    const ScreenContext context = coordinator->context();
    EXPECT_EQ(&context.coordinator, coordinator.get());
    EXPECT_EQ(&context.model, &*h);
    EXPECT_EQ(&context.dialogs, &h.dialogs);
    EXPECT_EQ(&context.mainQueue, &h.queue);
}

} // namespace
} // namespace qm
