/*
 * Checks the Project record: its defaults, its stored JSON form and the values it derives from its
 * fields. Two key lists define which JSON keys are required and which are optional, and several
 * tests share them. The tests work from a minimal project built in this file or from the fully
 * filled sample. Those on derived values set a few fields on the minimal project and compare
 * upload location, notes format or directory with a table or a fixed path.
 */
#include "RecordSamples.hpp"

#include "ReleaseCore/Records/UploadLocation.hpp"

#include <gtest/gtest.h>

namespace qm {
namespace {

using records::at;
using records::fullProject;
using records::keysOf;

// Decoding refuses a record that lacks one of these 17 keys. Moving a key here from the optional
// list would therefore make stored projects without it unreadable.
const std::vector<std::string> requiredProjectKeys{"schemaVersion", "id",
                                                   "name",          "containerPath",
                                                   "containerKind", "projectFilePath",
                                                   "scheme",        "configuration",
                                                   "targetName",    "bundleIdentifier",
                                                   "signing",       "format",
                                                   "readiness",     "pendingSetup",
                                                   "keyBackup",     "usesSwiftUILifecycle",
                                                   "createdAt"};

// These 22 keys may be missing or null. A new optional field belongs here and in the full sample,
// because the test of all keys compares the complete set.
const std::vector<std::string> optionalProjectKeys{"bookmark",
                                                   "teamID",
                                                   "notaryProfile",
                                                   "sparkle",
                                                   "sparkleVersion",
                                                   "markdownNotes",
                                                   "tracks",
                                                   "uploadFolder",
                                                   "feedURLOverride",
                                                   "downloadPrefixOverride",
                                                   "r2",
                                                   "ftp",
                                                   "releaseFolderOverride",
                                                   "projectVersion",
                                                   "deploymentTarget",
                                                   "lastCheckedAt",
                                                   "pinned",
                                                   "updaterCheckDismissed",
                                                   "developerDir",
                                                   "appIconPath",
                                                   "appIconSource",
                                                   "appIconName"};

// Uses a fixed identifier and creation time, so two calls give equal projects and can be compared
// with each other. The time is in milliseconds after the epoch.
Project bareProject(std::optional<std::string> teamID = std::nullopt) {
    return Project::make(records::uuid("0F1E2D3C-4B5A-4978-8695-A4B3C2D1E0F9"), "App", "/p/App.xcodeproj",
                         ContainerKind::project, "App", "Release", "App", "com.example.app", std::move(teamID),
                         SigningSetup{SigningMode::xcodeManaged, std::nullopt}, ArchiveFormat::zip, Readiness::ready(),
                         at(1'690'000'000'000));
}

TEST(ProjectTest, ANewProjectHasItsDefaultsAndWritesOnlyItsRequiredKeysAndTeam) {
    const Project p = bareProject("TEAM123456");
    EXPECT_EQ(p.schemaVersion, 1);
    // The factory takes one path only and uses it for the project file as well.
    EXPECT_EQ(p.projectFilePath, p.containerPath);
    EXPECT_TRUE(p.pendingSetup.empty());
    EXPECT_FALSE(p.needsFinishSetup());
    EXPECT_EQ(p.keyBackup, KeyBackupState::notNeeded());
    EXPECT_TRUE(p.usesSwiftUILifecycle);

    std::set<std::string> expected(requiredProjectKeys.begin(), requiredProjectKeys.end());
    // The team is the one optional key expected, since it is the one optional value passed in.
    // Without it, the count below falls back to the 17 required keys.
    expected.insert("teamID");
    EXPECT_EQ(keysOf(json::encode(p)), expected);
    EXPECT_EQ(keysOf(json::encode(bareProject())).size(), requiredProjectKeys.size());
}

TEST(ProjectTest, EveryFieldRoundTripsAndEveryKeyIsWritten) {
    const Project p = fullProject();
    EXPECT_EQ(records::roundTrip(p), p);
    std::set<std::string> all(requiredProjectKeys.begin(), requiredProjectKeys.end());
    all.insert(optionalProjectKeys.begin(), optionalProjectKeys.end());
    // Holds only if the sample fills every optional field, as unset ones are not written. A key
    // missing from the lists fails here just like one missing from the JSON.
    EXPECT_EQ(keysOf(json::encode(p)), all);
    EXPECT_EQ(records::roundTrip(bareProject()), bareProject());
}

// These literals fix the format itself. A round trip alone would still pass if encoder and decoder
// changed together, yet files already stored would no longer be readable.
TEST(ProjectTest, StoredFormsOfStructuredFields) {
    const auto j = json::encode(fullProject());
    EXPECT_EQ(j["containerKind"], "workspace");
    EXPECT_EQ(j["format"], "dmg");
    EXPECT_EQ(j["bookmark"], "AAEC+v8=");
    EXPECT_EQ(j["id"], "0F1E2D3C-4B5A-4978-8695-A4B3C2D1E0F9");
    EXPECT_EQ(j["pendingSetup"], json::parse(R"(["keyBackup","updaterHookup","setupCheck"])"));
    EXPECT_EQ(j["readiness"],
              json::parse(R"({"unsupported":{"reason":"Apps with a system extension need an installer."}})"));
    // Dates keep their milliseconds and are written in UTC.
    EXPECT_EQ(j["keyBackup"]["saved"]["_0"], "2023-09-18T01:20:00.456Z");
    EXPECT_EQ(j["createdAt"], "2023-07-22T04:26:40.123Z");
    EXPECT_EQ(j["ftp"]["port"], 2121);
    EXPECT_EQ(j["tracks"][0]["destination"], json::parse(R"({"channel":{"_0":"beta"}})"));
}

// Both helpers start from the full record, so every key they take away or set to null was really
// there.
TEST(ProjectTest, RequiredKeysAreRefusedAndOptionalKeysMayBeMissingOrNull) {
    const auto full = json::encode(fullProject());
    records::expectRequired<Project>(full, requiredProjectKeys);
    records::expectOptional<Project>(full, optionalProjectKeys);
}

TEST(ProjectTest, WrongFormsFailTheRecordAndUnknownKeysAreIgnored) {
    const auto full = json::encode(fullProject());
    // An optional key may be absent, but a present value of the wrong type still fails: teamID 7
    // is not read as no team. Errors inside nested values fail the whole project too, such as one
    // unknown setup item beside a valid one, or a track that has nothing but its id.
    const std::vector<std::pair<std::string, json::Json>> bad{
        {"containerKind", "Workspace"},
        {"format", "DMG"},
        {"pendingSetup", json::parse(R"(["keyBackup","later"])")},
        {"readiness", json::parse(R"({})")},
        {"keyBackup", json::parse(R"({"saved":{}})")},
        {"teamID", 7},
        {"markdownNotes", "yes"},
        {"bookmark", "not base64!"},
        {"createdAt", "yesterday"},
        {"id", "not-a-uuid"},
        {"tracks", json::parse(R"([{"id":"AAAAAAAA-BBBB-4CCC-8DDD-EEEEEEEEEEEE"}])")},
    };
    for (const auto& [key, value] : bad) {
        json::Json j = full;
        j[key] = value;
        EXPECT_THROW(json::decode<Project>(j), JsonError) << key;
    }
    // An unknown key is dropped without an error, so the result equals the sample that never had
    // it.
    json::Json extra = full;
    extra["futureSetting"] = 1;
    EXPECT_EQ(json::decode<Project>(extra), fullProject());
}

TEST(ProjectTest, UploadLocationFromFolderAndOverrides) {
    // The first three members are inputs, the last three the expected results. An empty
    // expectFolder means that no upload location may come out at all.
    struct Case {
        std::optional<std::string> folder, feedOverride, prefixOverride;
        std::optional<std::string> expectFolder, expectFeed, expectPrefix;
    };
    const std::vector<Case> cases{
        {std::nullopt, {}, {}, std::nullopt, {}, {}},
        {"", {}, {}, std::nullopt, {}, {}},
        {"not a url", {}, {}, std::nullopt, {}, {}},
        {"https://example.com/updates",
         {},
         {},
         "https://example.com/updates/",
         "https://example.com/updates/appcast.xml",
         "https://example.com/updates/"},
        {"https://example.com/updates/", "https://feeds.example.com/app.xml", "https://cdn.example.com/dl",
         "https://example.com/updates/", "https://feeds.example.com/app.xml", "https://cdn.example.com/dl"},
        {"https://example.com/u/", "bad feed", "bad prefix", "https://example.com/u/",
         "https://example.com/u/appcast.xml", "https://example.com/u/"},
    };
    for (const auto& c : cases) {
        Project p = bareProject();
        p.uploadFolder = c.folder;
        p.feedURLOverride = c.feedOverride;
        p.downloadPrefixOverride = c.prefixOverride;
        const auto location = p.uploadLocation();
        // Has to be an assertion that stops the test: with a location but no expected folder, the
        // checks below would dereference empty optionals.
        ASSERT_EQ(location.has_value(), c.expectFolder.has_value()) << c.folder.value_or("<none>");
        if (!location)
            continue;
        EXPECT_EQ(location->folder.text(), *c.expectFolder);
        EXPECT_EQ(location->feedURL.text(), *c.expectFeed);
        EXPECT_EQ(location->downloadPrefix.text(), *c.expectPrefix);
    }
}

TEST(ProjectTest, MarkdownNotesFollowTheFrameworkVersionAndTheUsersChoice) {
    struct Case {
        std::optional<std::string> sparkleVersion;
        std::optional<bool> markdownNotes;
        bool supports;
        NotesFormat format;
    };
    // Support starts at 2.9 and compares the parts as numbers, so "2.10" counts as newer than
    // "2.9" although it sorts before it as text. The beta "2.9b1" and an unknown version do not
    // count as supported. Markdown is used when it is supported and the user has not said no: an
    // unset choice gives markdown on 2.9, while an explicit true on an unsupported version still
    // gives plain text.
    const std::vector<Case> cases{
        {"2.9", std::nullopt, true, NotesFormat::markdown}, {"2.9.0", true, true, NotesFormat::markdown},
        {"2.10", false, true, NotesFormat::plainText},      {"2.8.1", std::nullopt, false, NotesFormat::plainText},
        {"2.9b1", true, false, NotesFormat::plainText},     {std::nullopt, true, false, NotesFormat::plainText},
    };
    for (const auto& c : cases) {
        Project p = bareProject();
        p.sparkleVersion = c.sparkleVersion;
        p.markdownNotes = c.markdownNotes;
        EXPECT_EQ(p.supportsMarkdownNotes(), c.supports) << c.sparkleVersion.value_or("<none>");
        EXPECT_EQ(p.notesFormat(), c.format) << c.sparkleVersion.value_or("<none>");
    }
}

TEST(ProjectTest, ContainerPathsAndEquality) {
    Project p = bareProject();
    p.containerPath = "/Users/dev/App/App.xcodeproj";
    EXPECT_EQ(p.projectDirectory(), std::filesystem::path("/Users/dev/App"));
    // A closing slash must not change the result. The standard parent_path alone would only strip
    // the slash here and return the .xcodeproj folder itself.
    p.containerPath = "/Users/dev/App/App.xcodeproj/";
    EXPECT_EQ(p.projectDirectory(), std::filesystem::path("/Users/dev/App"));

    Project other = p;
    // The minimal project has no check date, so setting one is enough to make the two unequal.
    other.lastCheckedAt = at(1);
    EXPECT_NE(other, p);
}

} // namespace
} // namespace qm
