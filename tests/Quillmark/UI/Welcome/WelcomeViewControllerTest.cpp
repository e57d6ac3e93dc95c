/*
 * Runs the welcome screen as a widget and checks that its pills, buttons and drop zone pass the
 * right requests on. Tests change the environment status in the harness, let queued work finish,
 * and then look the pills up by object name. Clicks and drops end up in a coordinator that records
 * its calls, so the tests compare names, paths and problems and no dialog opens. Because a status
 * change replaces the pills, their buttons have to be looked up again after each one. Two tests
 * also shrink the window to check the layout.
 */
#include "Quillmark/UI/Welcome/WelcomeViewController.hpp"
#include "Quillmark/UI/Kit/DropZoneView.hpp"
#include "Quillmark/UI/Kit/QuillmarkIcon.hpp"
#include "Quillmark/UI/Support/ScreenHarness.hpp"
#include "Quillmark/UI/Support/Screenshots.hpp"
#include "Quillmark/UI/Support/LayoutCheck.hpp"

#include <QApplication>
#include <QDragEnterEvent>
#include <QLabel>
#include <QMimeData>
#include <QPushButton>
#include <QTest>
#include <QUrl>

#include <gtest/gtest.h>

#include <fstream>

namespace qm {
namespace {

namespace fs = std::filesystem;
using testing::ScreenHarness;

// Each test gets a new harness, so the list of recorded coordinator calls starts empty and the
// counts in the tests are exact.
class WelcomeScreenTest : public ::testing::Test {
protected:
    ScreenHarness h;

    void SetUp() override { QApplication::setWindowIcon(kit::quillmarkIcon()); }

    std::unique_ptr<WelcomeViewController> makeWelcome() {
        auto welcome = std::make_unique<WelcomeViewController>(h.context());
        welcome->resize(860, 720);
        welcome->show();
        // Runs the work that building and showing the screen has queued, so a test starts from a
        // settled screen.
        h.queue.runUntilIdle();
        return welcome;
    }
    // Finds the labels by object name inside the checks row; the expected lists rely on the order
    // Xcode, certificate, notarization.
    static QStringList pillTexts(const WelcomeViewController& welcome) {
        QStringList texts;
        for (const QLabel* label : welcome.checksRow()->findChildren<QLabel*>(QStringLiteral("welcomeCheckText")))
            texts << label->text();
        return texts;
    }
    // Only pills with something to do have a button, so an index here is a position among the
    // buttons and not among the pills.
    static std::vector<QPushButton*> pillButtons(const WelcomeViewController& welcome) {
        std::vector<QPushButton*> buttons;
        for (QPushButton* button :
             welcome.checksRow()->findChildren<QPushButton*>(QStringLiteral("welcomeCheckButton")))
            buttons.push_back(button);
        return buttons;
    }
    // Edits a copy of the current status and assigns it back as a whole, so observers see one
    // change and never a half-edited status. Fields the callback leaves alone keep their values
    // from earlier calls, which the tests use to change one thing at a time.
    void setStatus(const std::function<void(EnvironmentStatus&)>& change) {
        EnvironmentStatus status = h->status.get();
        change(status);
        h->status = status;
        h.queue.runUntilIdle();
        QApplication::processEvents(); // the old pills are deleted later
    }
    static XcodeEnvironment xcode(const std::string& version, bool license = true) {
        return XcodeEnvironment{"/Applications/Xcode.app/Contents/Developer", version, "17A1", license};
    }

    /// A drag of local files from another application, dropped on the zone; whether the zone took it.
    static bool drop(kit::DropZoneView& zone, const std::vector<fs::path>& files) {
        // The events below keep only a pointer to this data, so it has to live until both have
        // been sent.
        QMimeData data;
        QList<QUrl> urls;
        for (const auto& file : files)
            urls << QUrl::fromLocalFile(QString::fromStdString(file.string()));
        data.setUrls(urls);
        QDragEnterEvent enter(QPoint(20, 20), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(&zone, &enter);
        // Read between the two events, because the highlight belongs to the drag and the drop ends
        // it.
        const bool highlighted = zone.isHighlighted();
        QDropEvent dropped(QPointF(20, 20), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(&zone, &dropped);
        // The zone's answer while the drag hovers must match what it does on release, both for
        // files it takes and for files it refuses.
        EXPECT_EQ(highlighted, dropped.isAccepted()) << "only a drag it takes is highlighted";
        return dropped.isAccepted();
    }
};

TEST_F(WelcomeScreenTest, TheSmallestWindowKeepsEveryText) {
    // No app yet: no sidebar and no toolbar, so the content is the main window's smallest size.
    auto welcome = makeWelcome();
    welcome->resize(820, 600);
    // With both checks finished and no Xcode found, the Xcode pill and the notarization pill each
    // carry a button, so the row is tried with two buttons at the smallest size.
    setStatus([](EnvironmentStatus& status) {
        status.xcodeChecked = true;
        status.identitiesChecked = true;
    });
    testing::expectWholeLayout(*welcome, "welcome-smallest");
}

TEST_F(WelcomeScreenTest, BeforeTheChecksThePillsSayTheyAreLooking) {
    auto welcome = makeWelcome();
    // The notarization pill has no looking state: without a profile it says "not set up" at once,
    // which is why it alone has a button here.
    EXPECT_EQ(pillTexts(*welcome), (QStringList{QStringLiteral("Looking for Xcode\u2026"),
                                                QStringLiteral("Looking for your certificate\u2026"),
                                                QStringLiteral("Apple notarization not set up")}));
    const auto buttons = pillButtons(*welcome);
    ASSERT_EQ(buttons.size(), 1U);
    EXPECT_EQ(buttons[0]->text(), QStringLiteral("Set Up"));
    QTest::mouseClick(buttons[0], Qt::LeftButton);
    // Asserting the count first keeps the index below from reading an empty list when the click
    // did nothing.
    ASSERT_EQ(h.coordinator.calls.size(), 1U);
    EXPECT_EQ(h.coordinator.calls[0].name, "showNotaryKeySheet");
    testing::saveScreenshot(*welcome, "welcome-looking");
}

TEST_F(WelcomeScreenTest, PillsFollowTheEnvironmentStatus) {
    auto welcome = makeWelcome();
    // Although the environment is simulated, a rejected key still shows as a problem. The
    // certificate pill reads as simulated, with no identity in the list.
    setStatus([](EnvironmentStatus& s) {
        s.xcodeChecked = true;
        s.xcode = xcode("25.4");
        s.identitiesChecked = true;
        s.notaryProfile = "Quillmark-ABC";
        s.notaryValid = false;
    });
    // The simulated environment signs and notarizes for pretend.
    EXPECT_EQ(pillTexts(*welcome), (QStringList{QStringLiteral("Xcode 25.4 isn't tested with Quillmark"),
                                                QStringLiteral("Signing certificate (simulated)"),
                                                QStringLiteral("Apple notarization key needs attention")}));
    // The certificate pill has no button, so index 0 belongs to the Xcode pill and index 1 to the
    // notarization pill.
    auto buttons = pillButtons(*welcome);
    ASSERT_EQ(buttons.size(), 2U);
    EXPECT_EQ(buttons[0]->text(), QStringLiteral("Show Me How"));
    EXPECT_EQ(buttons[1]->text(), QStringLiteral("Change\u2026"));
    testing::saveScreenshot(*welcome, "welcome-problems");

    // "Show Me How" opens the how-to of the problem that applies: the untested version here.
    QTest::mouseClick(buttons[0], Qt::LeftButton);
    ASSERT_EQ(h.coordinator.calls.size(), 1U);
    EXPECT_EQ(h.coordinator.calls[0].name, "perform");
    EXPECT_EQ(h.coordinator.calls[0].action, Problem::Action::showMeHow);
    // The problem is optional in a recorded call, so its presence is asserted before it is
    // dereferenced.
    ASSERT_TRUE(h.coordinator.calls[0].problem.has_value());
    EXPECT_EQ(h.coordinator.calls[0].problem->title, "Xcode 25.4 isn't tested with Quillmark");

    // The license rule comes first, and its how-to follows.
    setStatus([](EnvironmentStatus& s) { s.xcode = xcode("25.4", false); });
    EXPECT_EQ(pillTexts(*welcome).front(), QStringLiteral("Xcode needs its license accepted"));
    // Looked up anew, because the status change has replaced the pills and the pointers in buttons
    // belong to the old ones.
    QTest::mouseClick(pillButtons(*welcome)[0], Qt::LeftButton);
    EXPECT_EQ(h.coordinator.calls.back().problem->title, "Xcode needs you to accept its license");

    // The profile set at the start is still there, so turning notaryValid to true is enough for
    // the last pill. Version 26.1 comes with an accepted license by default, and with all three
    // pills content no button is left.
    setStatus([](EnvironmentStatus& s) {
        s.xcode = xcode("26.1");
        s.notaryValid = true;
    });
    EXPECT_EQ(pillTexts(*welcome),
              (QStringList{QStringLiteral("Xcode 26.1"), QStringLiteral("Signing certificate (simulated)"),
                           QStringLiteral("Apple notarization (simulated)")}));
    EXPECT_TRUE(pillButtons(*welcome).empty());
    testing::saveScreenshot(*welcome, "welcome-ready");
}

TEST_F(WelcomeScreenTest, ChoosingOrDroppingAProjectGoesToTheCoordinator) {
    auto welcome = makeWelcome();
    QTest::mouseClick(welcome->chooseButton(), Qt::LeftButton);
    ASSERT_EQ(h.coordinator.calls.size(), 1U);
    EXPECT_EQ(h.coordinator.calls[0].name, "addApp");

    // Xcode projects and workspaces are folders on disk, so empty directories with the right
    // extensions are enough for the drop zone to recognise them.
    const fs::path folder = h.root() / "drops";
    fs::create_directories(folder / "Notes" / "Notes.xcodeproj");
    fs::create_directories(folder / "Notes" / "Notes.xcworkspace");
    fs::create_directories(folder / "Two" / "A.xcodeproj");
    fs::create_directories(folder / "Two" / "B.xcodeproj");
    // The temporary stream closes at the end of this statement, so the file is complete before it
    // is dropped.
    std::ofstream(folder / "readme.txt") << "not a project";

    // A text file, or a folder with two projects and no workspace, is refused and opens nothing.
    EXPECT_FALSE(drop(*welcome->dropZone(), {folder / "readme.txt"}));
    EXPECT_FALSE(drop(*welcome->dropZone(), {folder / "Two"}));
    // Still the one call from the button click above, so neither refused drop reached the
    // coordinator.
    EXPECT_EQ(h.coordinator.calls.size(), 1U);

    // A folder with a workspace and a project opens the workspace.
    EXPECT_TRUE(drop(*welcome->dropZone(), {folder / "Notes"}));
    ASSERT_EQ(h.coordinator.calls.size(), 2U);
    EXPECT_EQ(h.coordinator.calls[1].name, "openProject");
    EXPECT_EQ(h.coordinator.calls[1].path, folder / "Notes" / "Notes.xcworkspace");
    // The text file comes first and is passed over in favour of the project after it. A project
    // dropped by itself opens as that project, even with a workspace beside it in the same folder.
    EXPECT_TRUE(drop(*welcome->dropZone(), {folder / "readme.txt", folder / "Notes" / "Notes.xcodeproj"}));
    EXPECT_EQ(h.coordinator.calls.back().path, folder / "Notes" / "Notes.xcodeproj");
}

// The window shrinks from 720 to 420 high. The column has to scroll instead of squeezing its
// parts, so the drop zone must still be at least 210 high.
TEST_F(WelcomeScreenTest, TheColumnScrollsWhenTheWindowIsShort) {
    auto welcome = makeWelcome();
    welcome->resize(700, 420);
    // Lets the layout take up the new size before the screenshot and the measurement.
    QApplication::processEvents();
    testing::saveScreenshot(*welcome, "welcome-short-window");
    // Every part stays reachable: the drop zone keeps at least its minimum height.
    EXPECT_GE(welcome->dropZone()->height(), 210);
}

} // namespace
} // namespace qm
