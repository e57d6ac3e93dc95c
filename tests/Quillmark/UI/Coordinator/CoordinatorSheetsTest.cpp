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

/// A sheet that won't close while it holds on, as the release sheet won't while its release starts.
class HoldingSheet final : public QDialog {
public:
    HoldingSheet() { setObjectName(QStringLiteral("starting")); }
    void reject() override {
        if (!holding)
            QDialog::reject();
    }
    bool holding = true;
};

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

// A sheet asked for while the open one won't close yet waits until it has closed, so two sheets are never open
// at once; a newer request replaces the one waiting.
TEST_F(CoordinatorSheetsTest, ASheetThatWontCloseYetKeepsTheNextWaiting) {
    coordinator->setMainWindow(&window);
    auto holding = std::make_unique<HoldingSheet>();
    QPointer<HoldingSheet> starting(holding.get());
    coordinator->presentSheet(std::move(holding));

    auto connect = namedSheet(QStringLiteral("connect"));
    QPointer<QDialog> waiting(connect.get());
    coordinator->presentSheet(std::move(connect));
    QApplication::processEvents();
    std::vector<QString> open;
    for (QDialog* sheet : coordinator->presentedSheets())
        open.push_back(sheet->objectName());
    EXPECT_EQ(open, std::vector<QString>{QStringLiteral("starting")}) << "the new sheet waits, unshown";
    ASSERT_FALSE(waiting.isNull());
    EXPECT_FALSE(waiting->isVisible());

    auto history = namedSheet(QStringLiteral("history"));
    QPointer<QDialog> newest(history.get());
    coordinator->presentSheet(std::move(history));
    EXPECT_TRUE(waiting.isNull()) << "a newer request replaces the one waiting";
    ASSERT_EQ(coordinator->presentedSheets().size(), 1u);
    EXPECT_EQ(coordinator->presentedSheets().front(), starting.data());
    ASSERT_FALSE(newest.isNull());
    EXPECT_FALSE(newest->isVisible());

    // Once the open sheet has closed, the waiting one opens.
    starting->holding = false;
    starting->close();
    ASSERT_EQ(coordinator->presentedSheets().size(), 1u);
    EXPECT_EQ(coordinator->presentedSheets().front(), newest.data());
    EXPECT_EQ(newest->parentWidget(), &window);

    // A sheet that closes as asked is replaced at once, as before.
    coordinator->presentSheet(namedSheet(QStringLiteral("appSettings")));
    ASSERT_EQ(coordinator->presentedSheets().size(), 1u);
    EXPECT_EQ(coordinator->presentedSheets().front()->objectName(), QStringLiteral("appSettings"));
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
