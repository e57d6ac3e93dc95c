// What the coordinator's alerts say, and which file a problem's "Show the File" shows.
#include "Quillmark/UI/Coordinator/CoordinatorTexts.hpp"

#include "Platform/Files/Files.hpp"

#include <gtest/gtest.h>

#include <fstream>

namespace qm {
namespace {

namespace fs = std::filesystem;
using namespace coordination;

Timestamp at(const char* iso) {
    return time::parseIso8601(iso);
}

TEST(CoordinatorTextsTest, ListsAreJoinedTheEnglishWay) {
    const std::vector<std::pair<std::vector<std::string>, std::string>> cases{
        {{}, ""},
        {{"Tally"}, "Tally"},
        {{"Tally", "Pebble"}, "Tally and Pebble"},
        {{"Tally", "Pebble", "Notes"}, "Tally, Pebble, and Notes"},
        {{"Tally, Inc.", "Caf\u00e9", "Notes & Co"}, "Tally, Inc., Caf\u00e9, and Notes & Co"},
    };
    for (const auto& [names, joined] : cases)
        EXPECT_EQ(joinedList(names), joined);
}

TEST(CoordinatorTextsTest, DatesInTheAbbreviatedStyleAndFileNamesInUtc) {
    // ICU writes a narrow no-break space before "PM".
    EXPECT_EQ(abbreviatedDateAndTime(at("2026-03-05T15:04:00Z"), "UTC"), "Mar 5, 2026, 3:04\u202fPM");
    EXPECT_EQ(abbreviatedDateAndTime(at("2026-03-05T15:04:00Z"), "America/New_York"), "Mar 5, 2026, 10:04\u202fAM");
    // Shortly after midnight east of UTC the file still carries the UTC day.
    const Timestamp earlyInBerlin = at("2026-03-05T23:30:00Z");
    EXPECT_EQ(abbreviatedDateAndTime(earlyInBerlin, "Europe/Berlin"), "Mar 6, 2026, 12:30\u202fAM");
    EXPECT_EQ(diagnosticsFileName(earlyInBerlin), "Quillmark Diagnostics 2026-03-05.zip");
    EXPECT_EQ(historyFileName(earlyInBerlin), "Quillmark History 2026-03-05.zip");
    EXPECT_EQ(versionText("1.4", "27"), "1.4 (27)");
    EXPECT_EQ(versionText("1.4", std::nullopt), "1.4 (?)");
    EXPECT_EQ(feedbackSubject(versionText(std::nullopt, "27")), "Quillmark ? (27) feedback");
}

TEST(CoordinatorTextsTest, TheExportQuestionWarnsOnlyAboutMissingKeyBackups) {
    const std::string plain =
        "The file holds every app's settings, release tracks, imported feed, and release records, so the other Mac "
        "numbers builds after yours and keeps the history.\n\nIt doesn't hold update keys, the notarization key, "
        "release files, or archives. Update keys move with their backups: restore each on the other Mac, and "
        "Quillmark finds it.";
    EXPECT_EQ(exportHistoryQuestion({}).informativeText, plain);
    const AlertRequest warned = exportHistoryQuestion({"Tally", "Pebble"});
    EXPECT_EQ(warned.messageText, "Export Quillmark's history to move it to another Mac?");
    EXPECT_EQ(warned.informativeText, plain + "\n\nNo update key backup is on record for Tally and Pebble. Save one "
                                              "in App Settings \u2192 Signing before you move.");
    ASSERT_EQ(warned.buttons.size(), 2u);
    EXPECT_EQ(warned.buttons[0].title, "Save\u2026");
    EXPECT_TRUE(warned.buttons[1].cancels);
}

TEST(CoordinatorTextsTest, TheImportQuestionSplitsNewAppsFromThoseAlreadyHere) {
    HistoryManifest manifest;
    manifest.exportedAt = at("2026-03-05T15:04:00Z");
    manifest.exportedBy = "Quillmark 1.4 (27)";
    manifest.apps = {{Uuid::random(), "Tally", "com.example.tally", 3, 0},
                     {Uuid::random(), "Pebble", "com.example.pebble", 1, 0},
                     {Uuid::random(), "Notes", "com.example.notes", 0, 2}};
    const std::string head = "Exported Mar 5, 2026, 3:04\u202fPM by Quillmark 1.4 (27).";
    const std::string already = "They get only the releases they're missing; their settings stay as they are.";
    const std::string last = "Nothing on this Mac is overwritten.";
    struct Case {
        std::set<std::string> here;
        std::string text;
    };
    const std::vector<Case> cases{
        {{}, head + "\n\nAdded: Tally, Pebble, and Notes.\n\n" + last},
        {{"com.example.tally", "com.example.pebble", "com.example.notes"},
         head + "\n\nAlready here: Tally, Pebble, and Notes. " + already + "\n\n" + last},
        {{"com.example.pebble"},
         head + "\n\nAdded: Tally and Notes.\n\nAlready here: Pebble. " + already + "\n\n" + last},
    };
    for (const auto& c : cases) {
        const AlertRequest question = importHistoryQuestion(manifest, c.here, "UTC");
        EXPECT_EQ(question.messageText, "Import history for Tally, Pebble, and Notes?");
        EXPECT_EQ(question.informativeText, c.text);
        ASSERT_EQ(question.buttons.size(), 2u);
        EXPECT_EQ(question.buttons[0].title, "Import");
    }
}

TEST(CoordinatorTextsTest, TheImportResultCountsReleases) {
    HistoryImportResult result;
    result.added = {"Tally", "Pebble"};
    result.merged = {{"Notes", 0}, {"Sketch", 1}, {"Draw", 12}};
    EXPECT_EQ(importResultText(result, false), "Added Tally and Pebble.\n\nNotes already had every release.\n\n"
                                               "Sketch gained 1 release.\n\nDraw gained 12 releases.");
    EXPECT_EQ(importResultText(HistoryImportResult{{"Tally"}, {Uuid::random()}, {}}, true),
              "Added Tally.\n\nSome apps need a step on this Mac, like restoring their update key or locating their "
              "project. Their home shows what.");
}

TEST(CoordinatorTextsTest, CancellingAStagedReleaseNamesAppVersionAndBuild) {
    Release release;
    release.version = "1.4";
    release.build = "27";
    const AlertRequest question = cancelStagedQuestion("MyApp", release, false);
    EXPECT_EQ(question.messageText, "Cancel MyApp 1.4 (27)?");
    EXPECT_EQ(question.style, AlertStyle::critical);
    EXPECT_EQ(question.buttons, (std::vector<AlertButton>{{"Cancel Release", true, false}, {"Keep It", false, true}}));
    const std::string unreachable = "\n\nQuillmark couldn't reach your feed to confirm this release isn't uploaded.";
    EXPECT_EQ(question.informativeText.find(unreachable), std::string::npos);
    EXPECT_EQ(cancelStagedQuestion("MyApp", release, true).informativeText, question.informativeText + unreachable);
    const AlertRequest live = alreadyLiveWarning("MyApp", release);
    EXPECT_EQ(live.messageText, "MyApp 1.4 is already in your live feed");
    EXPECT_EQ(live.style, AlertStyle::warning);
}

TEST(CoordinatorTextsTest, FeedbackMailAndItsFallbacks) {
    const std::string body = feedbackBody("1.4 (27)", "Debian GNU/Linux 12 (bookworm) 6.1.0");
    EXPECT_EQ(body, "What happened, or what would you like Quillmark to do?\n\n\nWhat did you expect instead?\n\n\n"
                    "\u2014\nQuillmark 1.4 (27), macOS Debian GNU/Linux 12 (bookworm) 6.1.0");
    EXPECT_EQ(feedbackMailto("help@example.com", "A & B=1?", "x\ny"),
              "mailto:help@example.com?subject=A%20%26%20B%3D1%3F&body=x%0Ay");
    EXPECT_EQ(feedbackMailto("", "s", "b"), std::nullopt);
    EXPECT_EQ(noMailAppAlert("help@example.com", false).informativeText, "Email help@example.com from any device.");
    EXPECT_EQ(noMailAppAlert("help@example.com", true).informativeText,
              "Email help@example.com from any device, and attach the diagnostics Quillmark is showing in Finder.");
    const AlertRequest question = feedbackQuestion("help@example.com");
    ASSERT_TRUE(question.checkBox);
    EXPECT_EQ(*question.checkBox, (AlertCheckBox{"Attach diagnostics", true}));
}

TEST(CoordinatorTextsTest, TheFileAProblemPointsAtNeverLeadsOutOfTheApp) {
    TemporaryFolder folder;
    const fs::path exported = folder.path() / "export" / "MyApp.app";
    fs::create_directories(exported / "Contents");
    std::ofstream(exported / "Contents" / "Info.plist") << "plist";
    const fs::path source = folder.path() / "Sources" / "main.swift";
    fs::create_directories(source.parent_path());
    std::ofstream(source) << "print()";
    std::ofstream(folder.path() / "secret") << "x";

    ReleaseJob job(Uuid::random(), Uuid::random(), "1.0", "1", "", std::nullopt, std::nullopt, ArchiveFormat::zip, true,
                   Timestamp{});
    job.exportedAppPath = exported.string();
    const auto problemAt = [](std::optional<std::string> path) {
        Problem problem;
        problem.filePath = std::move(path);
        return std::optional<Problem>(problem);
    };
    struct Case {
        std::optional<std::string> path;
        bool withJob;
        std::optional<fs::path> shown;
    };
    const std::vector<Case> cases{
        {"/private/tmp/x/MyApp.app/Contents/Info.plist", true, exported / "Contents" / "Info.plist"},
        {"/private/tmp/x/MyApp.app/Contents/Missing.plist", true, exported},
        {"/private/tmp/x/MyApp.app/../../secret", true, exported},
        {"/private/tmp/x/MyApp.app/Contents/../../../secret", true, exported},
        {"/private/tmp/x/MyApp.app//etc/passwd", true, exported},
        {"/private/tmp/x/MyApp.app/Contents/Info.plist", false, std::nullopt},
        {source.string(), true, source},
        {source.string(), false, source},
        {(folder.path() / "gone.swift").string(), false, std::nullopt},
        {"Sources/main.swift", false, std::nullopt},
        {(folder.path() / "Sources" / ".." / "secret").string(), false, std::nullopt},
        {std::nullopt, true, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path.value_or("(none)"));
        EXPECT_EQ(problemFileToReveal(problemAt(c.path), c.withJob ? std::optional<ReleaseJob>(job) : std::nullopt),
                  c.shown);
    }
    EXPECT_EQ(problemFileToReveal(std::nullopt, job), std::nullopt);
    ReleaseJob climbing = job;
    climbing.exportedAppPath = (folder.path() / "export" / ".." / "export" / "MyApp.app").string();
    EXPECT_EQ(problemFileToReveal(problemAt("/x/MyApp.app/Contents/Info.plist"), climbing), std::nullopt);
}

} // namespace
} // namespace qm
