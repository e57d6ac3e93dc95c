#pragma once

// What the road's tests share: the shell's queue, Qt's posted work and virtual time run together, the sheets the
// coordinator shows, widgets found by name, and the road's numbered pictures.
#include "Platform/Files/Files.hpp"
#include "Quillmark/UI/Connect/ConnectFixtures.hpp"
#include "Quillmark/UI/Screens/PlaceholderTextView.hpp"
#include "Quillmark/UI/Screens/ReleaseSheetController.hpp"
#include "Quillmark/UI/Shell/MainMenu.hpp"
#include "Quillmark/UI/Shell/ShellHarness.hpp"
#include "Quillmark/UI/Support/AccessCheck.hpp"
#include "Quillmark/UI/Support/Screenshots.hpp"

#include <QAbstractButton>
#include <QApplication>
#include <QDialog>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QLabel>
#include <QListWidget>
#include <QMimeData>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QUrl>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace qm::testing {

/// What a step of the road needed and didn't find. Thrown, it ends the test as failed with this message, where a
/// null widget used on would end the program and every test after it.
class RoadStepMissing final : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class Road final {
public:
    explicit Road(ShellHarness& s) : s_(s) {}

    /// Runs the main queue and Qt's posted events until neither has work left.
    void settle() {
        for (int round = 0; round < 50; ++round) {
            const auto ran = s_.queue.runUntilIdle();
            QCoreApplication::processEvents();
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            if (ran == 0 && s_.queue.pendingCount() == 0)
                return;
        }
        ADD_FAILURE() << "the main queue never came to rest: what the test reads next may still change";
    }

    /// Runs everything until `done`; whenever nothing is left to run and a sleep is parked on the clock (a wait for
    /// Apple, the model's ticking clock), virtual time moves to that sleep's end.
    bool settleUntil(const std::function<bool()>& done) {
        const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(120);
        const auto check = [&] {
            QCoreApplication::processEvents();
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            return done();
        };
        while (!check()) {
            if (std::chrono::steady_clock::now() > limit)
                return false;
            if (!s_.queue.runUntil(check, std::chrono::milliseconds(50)) && s_.clock->sleeperCount() > 0)
                s_.clock->advanceToNextDeadline();
        }
        settle();
        return true;
    }

    /// The newest sheet of that kind the coordinator shows.
    template <class T> T* sheet() const {
        const auto sheets = s_.delegate->coordinator()->presentedSheets();
        for (auto it = sheets.rbegin(); it != sheets.rend(); ++it)
            if (auto* found = dynamic_cast<T*>(*it))
                return found;
        return nullptr;
    }

    /// The visible, live widget of that name (a page being replaced may still hold an old one); never null: without
    /// one the test ends there (RoadStepMissing).
    template <class T = QWidget> T* shownIn(const QWidget& root, const char* name) const {
        for (auto* each : root.findChildren<T*>(QString::fromLatin1(name)))
            if (each->isVisibleTo(&root))
                return each;
        throw RoadStepMissing("no visible " + std::string(name) + " in " + root.objectName().toStdString());
    }

    /// The widget of that name, shown or not; never null, as shownIn.
    template <class T = QWidget> T* namedIn(const QWidget& root, const char* name) const {
        if (auto* found = root.findChild<T*>(QString::fromLatin1(name)))
            return found;
        throw RoadStepMissing("no " + std::string(name) + " in " + root.objectName().toStdString());
    }

    void press(QPushButton* button) const {
        ASSERT_NE(button, nullptr);
        QTest::mouseClick(button, Qt::LeftButton);
    }

    /// Saves `road-NN-<step>.png`, numbered in the order the road takes, and checks where the keyboard rests after
    /// the step, in the window pictured and in the main window (which a sheet over it may have held the keyboard
    /// from): on a named control that shows its focus mark.
    void picture(QWidget& widget, const std::string& step) {
        char number[16];
        std::snprintf(number, sizeof number, "%02d", ++pictures_);
        saveScreenshot(widget, "road-" + std::string(number) + "-" + step);
        std::vector<QWidget*> windows{widget.window()};
        if (QWidget* main = s_.delegate->mainWindow(); main != widget.window())
            windows.push_back(main);
        for (QWidget* window : windows)
            for (const std::string& problem : restingFocusProblems(*window))
                ADD_FAILURE() << "after " << step << ", in " << window->objectName().toStdString() << ": " << problem;
    }

private:
    ShellHarness& s_;
    int pictures_ = 0;
};

/// A road's test: the program started on fresh data, its window at the road's size; skipped where the stand-in tools
/// aren't built. `Base` is gtest's plain fixture, or `TestWithParam` for a table of roads.
template <class Base = ::testing::Test> class RoadFixture : public Base {
protected:
    void SetUp() override {
        if (!std::filesystem::exists(s.env().tools.tool("xcodebuild")))
            GTEST_SKIP() << "the stand-in tools aren't built";
        s.startUp();
        s.load();
        s.delegate->mainWindow()->resize(1100, 760);
    }

    ShellHarness s;
    Road road{s};
};

/// The simulated Cloudflare account run.sh starts with: one account, example.com active.
inline void useRunScriptCloudflareAccount(ShellHarness& s) {
    const auto root = *s.app().env.simulatedCloudflareRoot;
    std::filesystem::create_directories(root);
    std::filesystem::copy_file(std::filesystem::path(QM_SOURCE_DIR) / "tests/data/simulation/cloudflare.json",
                               root / "cloudflare.json", std::filesystem::copy_options::overwrite_existing);
}

/// A project's folder dropped on the welcome screen, as the user drags it from the file manager. Says whether the
/// drop was taken.
inline bool dropOnWelcome(ShellHarness& s, const std::filesystem::path& folder) {
    auto* zone =
        s.delegate->mainWindow()->content().currentScreen()->findChild<QWidget*>(QStringLiteral("welcomeDropZone"));
    if (!zone) {
        ADD_FAILURE() << "the welcome screen's drop zone isn't showing";
        return false;
    }
    QMimeData data;
    data.setUrls({QUrl::fromLocalFile(QString::fromStdString(folder.string()))});
    QDragEnterEvent enter(QPoint(20, 20), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(zone, &enter);
    QDropEvent drop(QPointF(20, 20), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(zone, &drop);
    return drop.isAccepted();
}

/// A downloaded App Store Connect key file, named as Apple names it.
inline std::filesystem::path writeNotaryKeyFile(ShellHarness& s) {
    const auto keyFile = s.root() / "AuthKey_AB12CD34EF.p8";
    files::writeAtomically(keyFile, "-----BEGIN PRIVATE KEY-----\nMIGTAgEAMBMGByqGSM49AgEGCCqGSM49\n"
                                    "-----END PRIVATE KEY-----\n");
    return keyFile;
}

/// Notarization set up as the settings' notary key sheet sets it up, without the sheet; sheets it left open close.
inline void setUpNotaryKeyDirectly(ShellHarness& s) {
    const auto keyFile = writeNotaryKeyFile(s);
    s.run(s.app().setUpNotaryKey(keyFile, "AB12CD34EF", "69a6de7e-1111-47e3-e053-5b8c7c11a4d1"));
    for (auto* sheet : s.delegate->coordinator()->presentedSheets())
        sheet->reject();
}

/// Pebble, ready as it is, with its update key on this machine and its live feed (nothing released yet) answering,
/// dropped on the welcome screen and connected; notarization isn't set up. Gives its folder; nothing when it wasn't
/// connected.
inline std::optional<std::filesystem::path> connectPebble(ShellHarness& s, Road& road) {
    const auto folder = s.copySampleProject("Pebble");
    editFile(folder / "Pebble" / "Info.plist", sampleKey, s.env().keyStore->createKey("com.example.Pebble"));
    std::filesystem::create_directories(s.root() / "served" / "pebble");
    files::writeAtomically(s.root() / "served" / "pebble" / "appcast.xml", feedText({}));
    serveHost(s, "updates.example.com", s.root() / "served");
    if (!dropOnWelcome(s, folder) || !road.settleUntil([&] { return s.app().projects.get().size() == 1; })) {
        ADD_FAILURE() << "Pebble wasn't connected";
        return std::nullopt;
    }
    return folder;
}

/// Pebble connected as `connectPebble` connects it, with notarization set up.
inline std::optional<std::filesystem::path> connectReadyPebble(ShellHarness& s, Road& road) {
    auto folder = connectPebble(s, road);
    if (folder) {
        setUpNotaryKeyDirectly(s);
        road.settle();
    }
    return folder;
}

/// The updater's two lines pasted into the Tally sample's app delegate, where Finish Setup's card shows them.
inline void pasteUpdaterLines(const std::filesystem::path& tallyFolder) {
    const std::filesystem::path appDelegate = tallyFolder / "Tally" / "AppDelegate.swift";
    std::string source = files::read(appDelegate);
    source.insert(source.find("    private var windowController"), "    private let updater = AppUpdater()\n");
    const std::string shownLine = "        windowController = controller\n";
    source.insert(source.find(shownLine) + shownLine.size(), "        updater.installMenuItem()\n");
    files::writeAtomically(appDelegate, source);
}

/// The screen the window shows when it has that object name.
inline QWidget* screenNamed(ShellHarness& s, const char* name) {
    auto* screen = s.delegate->mainWindow()->content().currentScreen();
    return screen && screen->objectName() == QString::fromLatin1(name) ? screen : nullptr;
}

/// The screen of that name, which the road is on; never null: on another screen the test ends there
/// (RoadStepMissing).
inline QWidget& shownScreen(ShellHarness& s, const char* name) {
    if (auto* screen = screenNamed(s, name))
        return *screen;
    const auto* shown = s.delegate->mainWindow()->content().currentScreen();
    throw RoadStepMissing("the window shows " + (shown ? shown->objectName().toStdString() : std::string("no screen")) +
                          ", not " + name);
}

/// The progress screen's headline; empty while another screen shows.
inline std::string progressHeadline(ShellHarness& s) {
    auto* screen = screenNamed(s, "progressScreen");
    auto* title = screen ? screen->findChild<QLabel*>(QStringLiteral("titleLabel")) : nullptr;
    return title ? title->text().toStdString() : std::string();
}

/// Follows a release on the progress screen until its files are ready to upload: each new headline gets a
/// picture (`<step>-1`, `<step>-2`, …), and a stop the stand-in app can't pass is continued from the problem card,
/// as the user would. Returns the headlines in order.
inline std::vector<std::string> followReleaseToUpload(Road& road, ShellHarness& s, const std::string& step) {
    std::vector<std::string> headlines;
    // Each stop is continued once, as a user presses a button once; the card stays until the release moves on.
    std::vector<QPointer<QPushButton>> pressed;
    const bool ready = road.settleUntil([&] {
        auto* screen = screenNamed(s, "progressScreen");
        if (!screen)
            return false;
        const std::string now = progressHeadline(s);
        if (!now.empty() && (headlines.empty() || headlines.back() != now)) {
            headlines.push_back(now);
            road.picture(*s.delegate->mainWindow(), step + "-" + std::to_string(headlines.size()));
        }
        for (auto* button : screen->findChildren<QPushButton*>())
            if (button->isVisible() && button->text() == QStringLiteral("Continue Release") &&
                std::find(pressed.begin(), pressed.end(), button) == pressed.end()) {
                pressed.emplace_back(button);
                road.press(button);
                return false;
            }
        auto* upload = screen->findChild<QPushButton*>(QStringLiteral("uploadFilesButton"));
        return upload && upload->isVisible();
    });
    EXPECT_TRUE(ready) << (headlines.empty() ? std::string("no progress screen") : headlines.back());
    return headlines;
}

/// Clicks the list row that shows `title` (a sidebar row of the Settings window).
inline void clickRowTitled(QListWidget& list, const QString& title) {
    for (int row = 0; row < list.count(); ++row) {
        auto* item = list.item(row);
        bool matches = item->text() == title;
        if (auto* shown = list.itemWidget(item))
            for (auto* label : shown->findChildren<QLabel*>())
                matches = matches || label->text() == title;
        if (matches) {
            list.scrollToItem(item);
            QTest::mouseClick(list.viewport(), Qt::LeftButton, {}, list.visualItemRect(item).center());
            return;
        }
    }
    ADD_FAILURE() << "no row " << title.toStdString();
}

/// Clicks segment `index` of the segmented control of that name.
inline void chooseSegment(Road& road, const QWidget& root, const char* control, int index) {
    const std::string name = std::string(control) + "Segment" + std::to_string(index);
    auto* segment = road.shownIn<QAbstractButton>(root, name.c_str());
    QTest::mouseClick(segment, Qt::LeftButton);
}

/// Release… from the menu: the release sheet with `notes` typed (a picture as `step`), started at the version it
/// offers. Returns that version.
inline std::string releaseWithNotes(Road& road, ShellHarness& s, const char* notes, const std::string& step) {
    s.delegate->menu()->action(MenuCommand::release)->trigger();
    if (!road.settleUntil([&] { return road.sheet<ReleaseSheetController>() != nullptr; })) {
        ADD_FAILURE() << "no release sheet";
        return {};
    }
    auto* sheet = road.sheet<ReleaseSheetController>();
    auto* notesView = road.shownIn<PlaceholderTextView>(*sheet, "notesView");
    notesView->setFocus();
    QTest::keyClicks(notesView, notes);
    road.settle();
    road.picture(*sheet, step);
    const std::string version = road.shownIn<QLabel>(*sheet, "summaryVersion")->text().toStdString();
    road.press(road.shownIn<QPushButton>(*sheet, "releaseButton"));
    return version;
}

/// From a release ready to upload to its files live: "Upload Files" on the progress screen, the upload screen for
/// "<app> <version>" (pictured as `step`), its upload button, the rows as the files go up, and the live card
/// (`<step>-live`). Returns the upload screen, or null when the road broke.
inline QWidget* uploadUntilLive(Road& road, ShellHarness& s, const std::string& appAndVersion,
                                const std::string& step) {
    auto* progress = screenNamed(s, "progressScreen");
    if (!progress) {
        ADD_FAILURE() << "no progress screen";
        return nullptr;
    }
    road.press(progress->findChild<QPushButton*>(QStringLiteral("uploadFilesButton")));
    // The host panel comes with the screen's first render, a turn after the screen itself.
    if (!road.settleUntil([&] {
            const QWidget* screen = screenNamed(s, "uploadScreen");
            const auto* upload = screen ? screen->findChild<QPushButton*>(QStringLiteral("uploadButton")) : nullptr;
            return upload != nullptr && upload->isVisibleTo(screen);
        })) {
        ADD_FAILURE() << "no upload screen with its upload button";
        return nullptr;
    }
    QWidget* screen = screenNamed(s, "uploadScreen");
    EXPECT_EQ(road.shownIn<QLabel>(*screen, "pageTitle")->text().toStdString(),
              "Put " + appAndVersion + " on your host");
    MainWindow& window = *s.delegate->mainWindow();
    road.picture(window, step);
    auto* upload = road.shownIn<QPushButton>(*screen, "uploadButton");
    EXPECT_EQ(upload->text(), QStringLiteral("Upload to Cloudflare"));
    road.press(upload);
    bool uploadedShown = false;
    const bool live = road.settleUntil([&] {
        if (!uploadedShown && screen->findChild<QLabel*>(QStringLiteral("uploadedText"))) {
            uploadedShown = true;
            road.picture(window, step + "-uploaded");
        }
        return screen->findChild<QLabel*>(QStringLiteral("liveTitle")) != nullptr ||
               screen->findChild<QWidget*>(QStringLiteral("checkProblem")) != nullptr ||
               screen->findChild<QWidget*>(QStringLiteral("uploadProblem")) != nullptr;
    });
    road.picture(window, step + "-live");
    auto* title = screen->findChild<QLabel*>(QStringLiteral("liveTitle"));
    if (!live || !title) {
        ADD_FAILURE() << "not live; the pictures show why";
        return nullptr;
    }
    EXPECT_EQ(title->text().toStdString(), appAndVersion + " is live");
    EXPECT_EQ(screen->findChild<QLabel*>(QStringLiteral("uploadedText")), nullptr)
        << "\"Uploaded. Checking it's live…\" still shows beside the live card";
    return screen;
}

} // namespace qm::testing
