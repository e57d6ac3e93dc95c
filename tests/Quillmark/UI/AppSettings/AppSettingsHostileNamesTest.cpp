// App Settings keeps every text of its fixed 620 × 520 sheet whole, or elides it on purpose, with the names a real
// user can give an app and its tracks: every tab, the header and the bottom bar.
#include "AppSettingsSheetFixtures.hpp"

#include "Quillmark/UI/AppSettings/AddTrackView.hpp"
#include "Quillmark/UI/Support/LayoutCheck.hpp"
#include "ReleaseCore/Records/SparkleBinding.hpp"

#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>

namespace qm::testing {
namespace {

class AppSettingsHostileNamesTest : public AppSettingsSheetTest, public ::testing::WithParamInterface<HostileName> {
protected:
    /// An app under the hostile name with a channel track of that name too (or of the row's track name), in a folder
    /// any file system takes.
    Project storeHostileApp() {
        auto project = h.makeProject(GetParam().text, h.root() / "Hostile.xcodeproj");
        project.uploadFolder = "https://updates.example.com/hostile/";
        Track track;
        track.id = Uuid::random();
        track.name = GetParam().track.empty() ? GetParam().text : GetParam().track;
        track.scheme = project.scheme;
        track.configuration = "Release";
        track.destination = TrackDestination::channel("beta");
        project.tracks = std::vector<Track>{track};
        const std::string account = "com.example.hostile";
        const auto publicKey = h.env().keyStore->createKey(account);
        project.sparkle = SparkleBinding{account, publicKey, SparkleBinding::fingerprintOf(publicKey)};
        h.run(h->saveProject(project));
        return project;
    }
};

TEST_P(AppSettingsHostileNamesTest, EveryTabHeaderAndBottomBarKeepTheirTexts) {
    auto& view = open(storeHostileApp());
    for (const auto& [tab, name] : allTabs()) {
        view.selectTab(tab);
        settle(h);
        expectWholeLayout(view, std::string("hostile-app-settings-") + name + "-" + GetParam().label);
    }
    EXPECT_EQ(view.size(), QSize(AppSettingsView::sheetWidth, AppSettingsView::sheetHeight)) << "the size stays";
    const QString remove = named<QPushButton>(view, "removeApp")->text();
    EXPECT_TRUE(remove.startsWith(QStringLiteral("Remove "))) << remove.toStdString();
    EXPECT_TRUE(remove.endsWith(QStringLiteral("…"))) << remove.toStdString();
}

TEST_P(AppSettingsHostileNamesTest, AddTrackKeepsItsTextsForTheAppAndATypedName) {
    open(storeHostileApp(), AppSettingsTab::build);
    sheet->openAddTrack();
    settle(h);
    auto* add = sheet->addTrackSheet();
    ASSERT_NE(add, nullptr);
    expectWholeLayout(*add, "hostile-add-track-" + GetParam().label);
    auto* name = shown<QLineEdit>(*add, "trackName");
    ASSERT_NE(name, nullptr);
    // Typed as one key press that carries the whole text (QTest types ASCII only).
    QKeyEvent typed(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QString::fromStdString(GetParam().text));
    QApplication::sendEvent(name, &typed);
    settle(h);
    expectWholeLayout(*add, "hostile-add-track-typed-" + GetParam().label);
}

// Back Up… on the Signing tab: the save panel names the app set apart and proposes a file whose name holds no
// direction control (the harness checks both when it ends), so no name can hide the file's ending.
TEST_P(AppSettingsHostileNamesTest, BackingUpTheKeyNamesTheAppAndItsFile) {
    open(storeHostileApp(), AppSettingsTab::signing);
    sheet->backUpKey();
    ASSERT_EQ(h.dialogs.savePanels.size(), 1u);
    EXPECT_TRUE(h.dialogs.savePanels[0].request.proposedName.ends_with(" Update Key Backup.txt"));
}

// Another app adds a track whose feed would go to this app's folder: Add Track's refusal names this app.
TEST_P(AppSettingsHostileNamesTest, AddTracksRefusalNamesTheAppWhoseFolderItIs) {
    storeHostileApp();
    auto pebble = h.makeProject("Pebble", h.root() / "Pebble.xcodeproj");
    pebble.uploadFolder = "https://updates.example.com/pebble/";
    h.run(h->saveProject(pebble));
    open(pebble, AppSettingsTab::build);
    sheet->openAddTrack();
    settle(h);
    auto* add = sheet->addTrackSheet();
    ASSERT_NE(add, nullptr);
    // On the button's circle: a radio button takes clicks on its circle and title, not its whole width.
    auto* separate = named<QRadioButton>(*add, "separateDestination");
    QTest::mouseClick(separate, Qt::LeftButton, {}, QPoint(8, separate->height() / 2));
    settle(h);
    auto* folder = shown<QLineEdit>(*add, "folder");
    ASSERT_NE(folder, nullptr);
    QTest::mouseClick(folder, Qt::LeftButton);
    QTest::keyClicks(folder, QStringLiteral("https://updates.example.com/hostile/"));
    settle(h);
    add->add();
    settle(h);
    ASSERT_TRUE(add->drafts().error.has_value());
    expectWholeLayout(*add, "hostile-add-track-refused-" + GetParam().label);
}

INSTANTIATE_TEST_SUITE_P(Names, AppSettingsHostileNamesTest, ::testing::ValuesIn(hostileNames()),
                         [](const auto& info) { return info.param.label; });

} // namespace
} // namespace qm::testing
