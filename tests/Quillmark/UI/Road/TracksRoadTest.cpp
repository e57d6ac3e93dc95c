// Tracks set up through App Settings' windows as a new user sets them up: a separate feed keeps to a configuration
// nothing else builds with and to a folder written plainly, and a renamed track keeps a new track's name rules. What
// is refused says why, and neither the project nor the stored tracks change.
#include "Quillmark/UI/AppSettings/AddTrackView.hpp"
#include "Quillmark/UI/AppSettings/AppSettingsView.hpp"
#include "Quillmark/UI/Shell/MainMenu.hpp"
#include "Quillmark/UI/Shell/ShellHarness.hpp"
#include "RoadTesting.hpp"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QRadioButton>

namespace qm::testing {
namespace {

namespace fs = std::filesystem;

const std::string ownConfiguration = " A track with a separate feed needs a configuration of its own, since Quillmark "
                                     "points that configuration's SUFeedURL at the track's feed.";

void typeOver(Road& road, const QWidget& root, const char* field, const QString& text) {
    auto* edit = road.shownIn<QLineEdit>(root, field);
    ASSERT_NE(edit, nullptr);
    edit->setFocus();
    edit->selectAll();
    QTest::keyClick(edit, Qt::Key_Backspace);
    QTest::keyClicks(edit, text);
    road.settle();
}

/// Picks `choice` in the pop-up of that name, as a click on its menu item does.
void choose(Road& road, const QWidget& root, const char* popUp, const QString& choice) {
    auto* picker = road.shownIn<QComboBox>(root, popUp);
    ASSERT_NE(picker, nullptr);
    const int index = picker->findText(choice);
    ASSERT_GE(index, 0) << choice.toStdString();
    picker->setCurrentIndex(index);
    emit picker->activated(index);
    road.settle();
}

void clickRadio(Road& road, const QWidget& root, const char* name) {
    auto* radio = road.shownIn<QRadioButton>(root, name);
    ASSERT_NE(radio, nullptr);
    QTest::mouseClick(radio, Qt::LeftButton, {}, QPoint(8, radio->height() / 2));
    road.settle();
}

AddTrackView* openAddTrack(Road& road, AppSettingsView& settings) {
    road.press(road.shownIn<QPushButton>(settings, settings.drafts().tracks.empty() ? "addTrackRow" : "addTrack"));
    EXPECT_TRUE(road.settleUntil([&] { return settings.addTrackSheet() != nullptr; }));
    return settings.addTrackSheet();
}

/// Add Track pressed on a sheet that refuses it: what its error line says once the action ended.
std::optional<std::string> refusedAdd(Road& road, const QPointer<AddTrackView>& add) {
    road.press(road.shownIn<QPushButton>(*add, "add"));
    EXPECT_TRUE(road.settleUntil([&] { return add && !add->drafts().working; }));
    return add ? add->drafts().error : std::nullopt;
}

std::vector<std::string> storedTrackNames(ShellHarness& s, const Uuid& projectID) {
    std::vector<std::string> names;
    for (const Track& track : s.app().project(projectID)->extraTracks())
        names.push_back(track.name);
    return names;
}

using TracksRoadTest = RoadFixture<>;

TEST_F(TracksRoadTest, TracksKeepToTheirOwnConfigurationNameAndFolder) {
    const auto folder = connectReadyPebble(s, road);
    ASSERT_TRUE(folder);
    const Uuid projectID = s.app().projects.get().front().id;
    const fs::path pbxproj = *folder / "Pebble.xcodeproj" / "project.pbxproj";
    const std::string untouched = files::read(pbxproj);

    // App Settings, Build: Add Track for a separate Nightly feed. Release builds Pebble's own releases, so the sheet
    // offers Debug, the configuration nothing builds with yet.
    s.delegate->menu()->action(MenuCommand::appSettings)->trigger();
    ASSERT_TRUE(road.settleUntil([&] { return road.sheet<AppSettingsView>() != nullptr; }));
    auto* settings = road.sheet<AppSettingsView>();
    settings->selectTab(AppSettingsTab::build);
    // The sheet reads Pebble's configurations from its project.
    ASSERT_TRUE(road.settleUntil([&] { return settings->drafts().choices.has_value(); }));
    EXPECT_EQ(settings->drafts().choices->configurations, (std::vector<std::string>{"Debug", "Release"}));
    QPointer<AddTrackView> add = openAddTrack(road, *settings);
    ASSERT_TRUE(add);
    typeOver(road, *add, "trackName", QStringLiteral("Nightly"));
    clickRadio(road, *add, "separateDestination");
    EXPECT_EQ(add->drafts().configuration, "Debug");
    EXPECT_FALSE(add->findChild<QLabel*>(QStringLiteral("noFreeConfiguration"))->isVisibleTo(add));

    // A folder written with ".." is refused with why, though it names Pebble's own folder once resolved.
    typeOver(road, *add, "folder", QStringLiteral("https://updates.example.com/x/../pebble/"));
    EXPECT_EQ(refusedAdd(road, add),
              "Write the folder address without “//”, “/./” or “/../” in it: a host can't name a folder that way.");
    EXPECT_EQ(files::read(pbxproj), untouched);
    EXPECT_TRUE(storedTrackNames(s, projectID).empty());

    // Its own folder, but on Release: refused, since Release's feed would become the nightly feed.
    typeOver(road, *add, "folder", QStringLiteral("https://updates.example.com/pebble-nightly/"));
    choose(road, *add, "configuration", QStringLiteral("Release"));
    EXPECT_EQ(refusedAdd(road, add),
              "Pebble's own releases and the Nightly track both build with the Release configuration." +
                  ownConfiguration);
    road.picture(*add, "tracks-release-configuration-refused");
    EXPECT_EQ(files::read(pbxproj), untouched);
    EXPECT_TRUE(storedTrackNames(s, projectID).empty());

    // On Debug it is added, and Debug alone reads the nightly feed.
    choose(road, *add, "configuration", QStringLiteral("Debug"));
    road.press(road.shownIn<QPushButton>(*add, "add"));
    ASSERT_TRUE(road.settleUntil([&] { return settings->addTrackSheet() == nullptr; }));
    EXPECT_EQ(storedTrackNames(s, projectID), std::vector<std::string>{"Nightly"});
    EXPECT_EQ(s.app().project(projectID)->extraTracks()[0].configuration, "Debug");
    EXPECT_NE(files::read(pbxproj).find("pebble-nightly/appcast.xml"), std::string::npos);
    const std::string withNightly = files::read(pbxproj);

    // A second separate feed finds every configuration in use, says so, and isn't added.
    add = openAddTrack(road, *settings);
    ASSERT_TRUE(add);
    typeOver(road, *add, "trackName", QStringLiteral("Preview"));
    clickRadio(road, *add, "separateDestination");
    EXPECT_TRUE(road.shownIn<QLabel>(*add, "noFreeConfiguration") != nullptr);
    typeOver(road, *add, "folder", QStringLiteral("https://updates.example.com/pebble-preview/"));
    EXPECT_EQ(refusedAdd(road, add),
              "Pebble's own releases and the Preview track both build with the Release configuration." +
                  ownConfiguration);
    road.picture(*add, "tracks-no-configuration-left");
    EXPECT_EQ(files::read(pbxproj), withNightly);

    // A channel instead, Beta, on Release beside Pebble's own releases.
    clickRadio(road, *add, "channelDestination");
    typeOver(road, *add, "trackName", QStringLiteral("Beta"));
    road.press(road.shownIn<QPushButton>(*add, "add"));
    ASSERT_TRUE(road.settleUntil([&] { return settings->addTrackSheet() == nullptr; }));
    EXPECT_EQ(storedTrackNames(s, projectID), (std::vector<std::string>{"Nightly", "Beta"}));

    // Beta renamed to another track's name, to Stable or to nothing: Save refuses with the Add Track sheet's
    // sentence and the sheet keeps what was typed.
    auto* betaRow = road.shownIn<QAbstractButton>(*settings, "trackRow1");
    ASSERT_NE(betaRow, nullptr);
    QTest::mouseClick(betaRow, Qt::LeftButton);
    road.settle();
    struct Rename {
        QString typed;
        std::string refusal;
    };
    for (const Rename& rename : {Rename{QStringLiteral("nightly"), "Pebble already has a track named nightly."},
                                 Rename{QStringLiteral(" STABLE"), "Pebble already has a track named STABLE."},
                                 Rename{QStringLiteral("  "), "Give the track a name."}}) {
        typeOver(road, *settings, "trackName", rename.typed);
        road.press(road.shownIn<QPushButton>(*settings, "save"));
        road.settle();
        EXPECT_EQ(road.sheet<AppSettingsView>(), settings) << "the sheet stays";
        EXPECT_EQ(settings->drafts().error, rename.refusal);
        EXPECT_EQ(settings->drafts().tracks[1].name, rename.typed.toStdString()) << "the draft is kept";
        EXPECT_EQ(storedTrackNames(s, projectID), (std::vector<std::string>{"Nightly", "Beta"}));
    }
    road.picture(*settings, "tracks-rename-refused");

    // Beta moved onto Nightly's configuration: it would build reading the nightly feed.
    typeOver(road, *settings, "trackName", QStringLiteral("Beta"));
    choose(road, *settings, "trackConfiguration", QStringLiteral("Debug"));
    road.press(road.shownIn<QPushButton>(*settings, "save"));
    road.settle();
    EXPECT_EQ(settings->drafts().error,
              "The Nightly and Beta tracks both build with the Debug configuration." + ownConfiguration);
    EXPECT_EQ(s.app().project(projectID)->extraTracks()[1].configuration, "Release");

    // Put right, Beta renamed Early is saved.
    choose(road, *settings, "trackConfiguration", QStringLiteral("Release"));
    typeOver(road, *settings, "trackName", QStringLiteral("Early"));
    QPointer<AppSettingsView> shown(settings);
    road.press(road.shownIn<QPushButton>(*settings, "save"));
    ASSERT_TRUE(road.settleUntil([&] { return !shown; }));
    EXPECT_EQ(storedTrackNames(s, projectID), (std::vector<std::string>{"Nightly", "Early"}));
}

} // namespace
} // namespace qm::testing
