/*
 * Supplies fixed sample records, plus templates that push a record through JSON and check what
 * comes back. The small builders turn plain numbers and text into timestamps and UUIDs, the track
 * and identity builders use those, and the project and release builders join the pieces into one
 * value. A test encodes such a value and passes the JSON to the key checks, which damage one key
 * at a time on a fresh copy. Values are constants or arguments, so tests can build the same record
 * twice and compare the two.
 */
#pragma once

// Full records and JSON checks shared by the project, release and feed tests.
#include "Platform/Json/Json.hpp"
#include "ReleaseCore/Records/FeedHistory.hpp"
#include "ReleaseCore/Records/Project.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <set>
#include <string>
#include <vector>

namespace qm::records {

// Milliseconds, not seconds: at(1'700'000'000'000) is 2023-11-14T22:13:20Z. Samples ending in
// digits such as 123 or 789 show whether the milliseconds survive a round trip.
inline Timestamp at(std::int64_t unixMillis) {
    return Timestamp{std::chrono::milliseconds{unixMillis}};
}

// The parse result is dereferenced unchecked, so the text must be a well-formed UUID.
inline Uuid uuid(std::string_view text) {
    return *Uuid::parse(text);
}

// Top-level keys only; keys of nested objects are not collected. The set makes comparisons
// independent of the order in which keys were written.
inline std::set<std::string> keysOf(const json::Json& object) {
    std::set<std::string> keys;
    for (auto it = object.begin(); it != object.end(); ++it)
        keys.insert(it.key());
    return keys;
}

/// Through the stored text and back, as the store does.
template <class T> T roundTrip(const T& value) {
    // Going through pretty text also catches a value that encodes well but is lost in printing or
    // parsing.
    return json::decode<T>(json::parse(json::pretty(json::encode(value))));
}

/// Each listed key, left out or null, must fail the whole record.
template <class T> void expectRequired(const json::Json& full, const std::vector<std::string>& keys) {
    // The caller's JSON must decode as it stands; otherwise the throws below would prove nothing
    // about the key. A key that isn't in it fails the first check, because erasing it changes
    // nothing.
    for (const auto& key : keys) {
        json::Json missing = full;
        missing.erase(key);
        EXPECT_THROW(json::decode<T>(missing), JsonError) << "missing " << key;
        json::Json null = full;
        null[key] = nullptr;
        EXPECT_THROW(json::decode<T>(null), JsonError) << "null " << key;
    }
}

/// Each listed key, left out or null, reads as absent: the record equals the one written without it.
template <class T> void expectOptional(const json::Json& full, const std::vector<std::string>& keys) {
    for (const auto& key : keys) {
        json::Json missing = full;
        missing.erase(key);
        json::Json null = full;
        null[key] = nullptr;
        // Decoded outside an EXPECT, so a throw here ends the calling test instead of moving on to
        // the next key.
        const T fromMissing = json::decode<T>(missing);
        // Encoding again must give the JSON without the key, so an absent value is left out and
        // not written as null.
        EXPECT_EQ(json::encode(fromMissing), missing) << key;
        EXPECT_EQ(json::decode<T>(null), fromMissing) << key;
    }
}

inline Track channelTrack(std::string name = "Beta Testers", std::string channel = "beta") {
    return Track{
        uuid("11111111-2222-4333-8444-555555555555"),  std::move(name),      "App Beta", "Beta", ArchiveFormat::dmg,
        TrackDestination::channel(std::move(channel)), at(1'700'000'000'000)};
}

inline Track separateTrack(std::string folder = "https://example.com/nightly") {
    return Track{uuid("AAAAAAAA-BBBB-4CCC-8DDD-EEEEEEEEEEEE"),
                 "Nightly",
                 "App Nightly",
                 "Debug",
                 ArchiveFormat::zip,
                 TrackDestination::separateFeed(std::move(folder)),
                 at(1'700'000'100'000)};
}

inline SigningIdentity identity() {
    return SigningIdentity{"Developer ID Application: Jane Doe (ABCDE12345)", std::string(40, 'A'), "ABCDE12345",
                           at(1'800'000'000'000)};
}

/// A project with every optional field set.
inline Project fullProject() {
    // make takes the core values and the rest are assigned one by one. A new optional field needs
    // a line here too, or the tests using this sample see it only when empty.
    Project p =
        Project::make(uuid("0F1E2D3C-4B5A-4978-8695-A4B3C2D1E0F9"), "My App", "/Users/dev/MyApp/MyApp.xcworkspace",
                      ContainerKind::workspace, "MyApp", "Release", "MyApp", "com.example.myapp", "ABCDE12345",
                      SigningSetup{SigningMode::localIdentity, identity()}, ArchiveFormat::dmg,
                      Readiness::unsupported("Apps with a system extension need an installer."), at(1'690'000'000'123));
    p.projectFilePath = "/Users/dev/MyApp/MyApp.xcodeproj";
    // Holds 0 and bytes above 127, which would not survive being stored as plain text.
    p.bookmark = Bytes{0, 1, 2, 250, 255};
    p.notaryProfile = "qm-notary-ABC";
    p.sparkle = SparkleBinding{"ed25519", "pk==", "abc"};
    p.sparkleVersion = "2.9.1";
    p.markdownNotes = false;
    // One track of each destination kind, so both forms go through the encoder.
    p.tracks = std::vector<Track>{channelTrack(), separateTrack()};
    p.uploadFolder = "https://example.com/updates/";
    p.feedURLOverride = "https://feeds.example.com/app.xml";
    p.downloadPrefixOverride = "https://cdn.example.com/dl";
    p.r2 = R2UploadSettings{std::string(32, 'a'), "bucket", std::string(32, 'b'), true};
    p.ftp = FTPUploadSettings{
        "ftp.example.com", 2121, FTPUploadSettings::Security::none, "jane", "/updates", std::string("/latest"),
        std::nullopt,      false};
    p.releaseFolderOverride = "/Users/dev/Releases";
    p.pendingSetup = {PendingSetupItem::keyBackup, PendingSetupItem::updaterHookup, PendingSetupItem::setupCheck};
    p.keyBackup = KeyBackupState::saved(at(1'695'000'000'456));
    p.projectVersion = "1.4";
    p.deploymentTarget = "13.0";
    p.lastCheckedAt = at(1'696'000'000'000);
    p.pinned = PinnedIdentity{"com.example.myapp", "pk==", "https://example.com/updates/appcast.xml"};
    p.updaterCheckDismissed = true;
    p.developerDir = "/Applications/Xcode.app/Contents/Developer";
    p.appIconPath = "/tmp/icon.icns";
    p.appIconSource = "/Users/dev/MyApp/Assets.xcassets/AppIcon.appiconset";
    p.appIconName = "AppIcon";
    p.usesSwiftUILifecycle = false;
    return p;
}

/// A release of the main feed with every optional field that a main-feed release can have.
inline Release fullRelease(std::string build = "42", std::string version = "1.2") {
    Release r;
    r.id = uuid("9A8B7C6D-5E4F-4A3B-8C2D-1E0F9A8B7C6D");
    r.projectID = uuid("0F1E2D3C-4B5A-4978-8695-A4B3C2D1E0F9");
    r.version = std::move(version);
    r.build = std::move(build);
    r.notes = "Fixes.";
    r.notesFormat = NotesFormat::markdown;
    r.completedAt = at(1'700'000'000'789);
    r.minimumSystemVersion = "13.0";
    r.architectures = {"arm64", "x86_64"};
    r.format = ArchiveFormat::zip;
    // Reads r.version because the parameter was moved from above. The default gives
    // My-App-1.2.zip, which the enclosure URL then repeats.
    r.archiveFilename = "My-App-" + r.version + ".zip";
    r.latestFilename = "My-App-latest.zip";
    r.enclosureURL = "https://example.com/updates/" + r.archiveFilename;
    // Larger than 4'294'967'295, so a 32-bit length would not hold it.
    r.length = 5'000'000'000;
    r.sha256 = std::string(64, 'f');
    r.edSignature = "sig==";
    r.notarySubmissionID = "abc-123";
    r.sparkleVersion = "2.6.0";
    r.xcodeVersion = "15.2";
    r.gitBranch = "main";
    r.gitCommit = "deadbeef";
    // A set false, which must stay distinct from an absent value.
    r.gitDirty = false;
    // Fixed text: it keeps naming 1.2 (42) even when the caller passes another version or build.
    r.stagedFolder = "/Users/dev/Quillmark/Releases/My App/My App 1.2 (42)/";
    r.verifiedAt = at(1'700'000'500'000);
    r.automaticUploadStartedAt = at(1'700'000'400'000);
    r.uploadStatus = UploadStatus::verifiedLive;
    r.simulated = true;
    return r;
}

inline ImportedItem item(std::string build, std::optional<std::string> enclosure = std::nullopt,
                         std::optional<std::string> shortVersion = std::nullopt) {
    ImportedItem i;
    // Must come before build is moved into the record below. Build 7 gives
    // <item><title>7</title></item>.
    i.rawXML = "<item><title>" + build + "</title></item>";
    i.build = std::move(build);
    i.enclosureURL = std::move(enclosure);
    i.shortVersion = std::move(shortVersion);
    return i;
}

inline ImportedFeed feedOf(std::vector<ImportedItem> items) {
    ImportedFeed f;
    f.importedAt = at(1'650'000'000'000);
    f.items = std::move(items);
    return f;
}

} // namespace qm::records
