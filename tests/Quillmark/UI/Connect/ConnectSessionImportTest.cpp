// Connecting a project whose setup is complete: its key, its live feed, and the project record every way of
// connecting stores.
#include "ConnectFixtures.hpp"

#include "BuildEngine/SimulatedSigningIdentities.hpp"
#include "SparkleSigning/EdSignature.hpp"
#include "fakes/Gate.hpp"

#include <tuple>

namespace qm::testing {
namespace {

namespace fs = std::filesystem;
using Kind = ConnectSession::Phase::Kind;

/// Pebble, with its update key made on this machine and its feed at `feed` (https://updates.example.com/...).
struct PebbleFixture : SessionFixture {
    // The container's Info.plist is edited here, before any reading, so a caller has a project
    // already set up and need only publish a feed and read. With keyOnThisMachine false the plist
    // keeps sampleKey, which no step here puts in the key store; that is how a test gets a project
    // whose key is missing.
    explicit PebbleFixture(ModelHarness& h, const std::string& feed = "https://updates.example.com/pebble/appcast.xml",
                           bool keyOnThisMachine = true)
        : SessionFixture(h, sampleContainer(h, "Pebble")) {
        const auto plist = session->url.parent_path() / "Pebble" / "Info.plist";
        // The sample's own feed address is the text searched for, so with the default argument the
        // edit puts the same address back.
        editFile(plist, "https://updates.example.com/pebble/appcast.xml", feed);
        if (keyOnThisMachine) {
            // The key goes into both the plist and the field, so tests can compare the stored
            // record with what the app declares. sampleKey must still be in the plist at this
            // point, since it is the text being replaced.
            key = h.env().keyStore->createKey("com.example.Pebble");
            editFile(plist, sampleKey, key);
        }
        serveHost(h, "updates.example.com", served());
    }
    /// The folder https://updates.example.com/ answers from.
    fs::path served() const { return h.root() / "served"; }
    // The path must be relative, such as pebble/appcast.xml: joining a path that starts with a
    // slash would drop the served folder and write outside it.
    void publish(const std::string& path, const std::string& text) const {
        fs::create_directories((served() / path).parent_path());
        files::writeAtomically(served() / path, text);
    }
    // Gives the kind of problem shown for this session's project, or nothing when the project has
    // no entry. The map is held in a local so that the iterator stays valid while it is read.
    std::optional<Problem::Kind> attention() const {
        const auto all = h->attention.get();
        const auto found = all.find(session->projectID);
        return found == all.end() ? std::nullopt : std::optional(found->second.kind);
    }

    // Holds the key the plist declares: the sample's until the constructor replaces it with one
    // made here.
    std::string key = sampleKey;
};

TEST(ConnectSessionImport, ImportsTheLiveFeedAndKeepsPointingAtItsArchives) {
    struct Case {
        const char* name;
        std::string feed;
        std::vector<std::pair<std::string, std::string>> items; ///< build, enclosure
        std::string uploadFolder;
        // Expected only when the feed isn't appcast.xml directly in the upload folder, as the
        // address then can't be derived from the folder.
        std::optional<std::string> feedOverride;
        // Expected only when the archives lie outside the upload folder.
        std::optional<std::string> downloadOverride;
    };
    const std::string base = "https://updates.example.com/";
    // In the third case builds compare as numbers: 10 beats 9, though as text "9" would sort last.
    // Two items share build 10, and the earlier one, in downloads/, gives the download prefix
    // rather than other/. The upload folder still comes from the feed's address, so it stays
    // updates/.
    const std::vector<Case> cases = {
        {"the usual feed name",
         base + "pebble/appcast.xml",
         {{"3", base + "pebble/Pebble-1.2.zip"}},
         base + "pebble/",
         std::nullopt,
         std::nullopt},
        {"a feed of another name",
         base + "updates/feed.xml",
         {{"3", base + "updates/Pebble-1.2.zip"}},
         base + "updates/",
         base + "updates/feed.xml",
         std::nullopt},
        {"archives in another folder: the newest build decides, the first of equal builds wins",
         base + "updates/feed.xml",
         {{"9", base + "old/Pebble-0.9.zip"},
          {"10", base + "downloads/Pebble-1.0.zip"},
          {"10", base + "other/Pebble-1.0.zip"}},
         base + "updates/",
         base + "updates/feed.xml",
         base + "downloads/"},
        {"an empty feed", base + "pebble/appcast.xml", {}, base + "pebble/", std::nullopt, std::nullopt},
    };
    for (const auto& c : cases) {
        // A new harness for each case keeps projects, keys and served files of one case out of the
        // next.
        ModelHarness h;
        PebbleFixture f(h, c.feed);
        const std::string text = feedText(c.items);
        // The parsed path begins with a slash, which publish can't take: /updates/feed.xml becomes
        // updates/feed.xml. Publishing has to come before the read, which fetches the feed.
        f.publish(Url::parse(c.feed)->path().substr(1), text);
        f.read();
        // This stops the test on failure because the next line dereferences the stored project.
        ASSERT_EQ(f.phase(), ConnectSession::Phase::done(f.session->projectID)) << c.name;
        const auto project = *f.stored();
        EXPECT_EQ(project.uploadFolder, c.uploadFolder) << c.name;
        EXPECT_EQ(project.feedURLOverride, c.feedOverride) << c.name;
        EXPECT_EQ(project.downloadPrefixOverride, c.downloadOverride) << c.name;
        EXPECT_TRUE(project.readiness.isReady()) << c.name;
        EXPECT_EQ(project.sparkle, (SparkleBinding{"com.example.Pebble", f.key, EdSignature::fingerprint(f.key)}));
        EXPECT_EQ(project.keyBackup, KeyBackupState::notNeeded());
        EXPECT_TRUE(project.pendingSetup.empty());
        EXPECT_EQ(f.attention(), std::nullopt) << c.name;
        // Releases already served at the address: pinned to it as a first recorded release pins an app.
        const auto pinned =
            c.items.empty() ? std::nullopt : std::optional(PinnedIdentity{"com.example.Pebble", f.key, c.feed});
        // An empty feed counts as imported but shows no release at the address, so the project
        // stays unpinned.
        EXPECT_EQ(project.pinned, pinned) << c.name;

        const auto history = h->history(f.session->projectID);
        ASSERT_TRUE(history.imported) << c.name;
        EXPECT_EQ(history.imported->items.size(), c.items.size()) << c.name;
        // The import held by the model and the one loaded from the store must agree, or history
        // would change after a restart.
        EXPECT_EQ(h.store().loadImportedFeed(f.session->projectID), history.imported) << c.name;
        // The feed is kept on disk exactly as it was served, not written anew from the parsed
        // items.
        EXPECT_EQ(files::read(h.env().dataRoot / "projects" / f.session->projectID.text() / "feed-import.xml"), text)
            << c.name;
    }
}

// Each case still ends in the done phase: a feed or key problem is attached to the connected
// project instead of stopping the connection.
TEST(ConnectSessionImport, WhatCantBeImportedBecomesOneProblemCard) {
    struct Case {
        const char* name;
        bool keyOnThisMachine;
        std::optional<std::string> feed; ///< none: nothing published
        std::optional<Problem::Kind> attention;
    };
    // The last two cases differ only in whether the feed can be read. With the key missing in
    // both, an empty but valid feed leaves the key problem showing, while "not xml" puts the feed
    // problem in its place, as a project has one entry in the attention map.
    const std::vector<Case> cases = {
        {"a feed not there yet is expected", true, std::nullopt, std::nullopt},
        {"an unreadable feed", true, std::string("<rss><channel><item>"), Problem::Kind::feedImport},
        {"a key this Mac lacks", false, feedText({}), Problem::Kind::keyMissing},
        {"the feed problem wins over the key's", false, std::string("not xml"), Problem::Kind::feedImport},
    };
    for (const auto& c : cases) {
        ModelHarness h;
        PebbleFixture f(h, "https://updates.example.com/pebble/appcast.xml", c.keyOnThisMachine);
        if (c.feed)
            f.publish("pebble/appcast.xml", *c.feed);
        f.read();
        EXPECT_EQ(f.phase(), ConnectSession::Phase::done(f.session->projectID)) << c.name;
        EXPECT_EQ(f.attention(), c.attention) << c.name;
        const auto project = *f.stored();
        // The account is the bundle identifier even when this machine lacks the key.
        EXPECT_EQ(project.sparkle->account, "com.example.Pebble") << c.name;
        // An import is expected when a feed was published and could be read. The missing-key case
        // therefore has one, while the case with no feed has none although it shows no problem
        // either.
        EXPECT_EQ(h->history(f.session->projectID).imported.has_value(),
                  c.feed && c.attention != Problem::Kind::feedImport)
            << c.name;
        if (c.attention == Problem::Kind::feedImport) {
            const auto problem = h->attention.get().at(f.session->projectID);
            EXPECT_EQ(problem.title, "Quillmark couldn't read Pebble's live feed");
            EXPECT_EQ(problem.mainAction, Problem::Action::tryAgain);
            EXPECT_EQ(problem.secondaryAction, Problem::Action::importFeedFile);
            // The details open with the feed's address on a line of its own, so the user can see
            // which address failed.
            EXPECT_TRUE(problem.details.starts_with("https://updates.example.com/pebble/appcast.xml\n"))
                << problem.details;
        }
    }
}

/// The web through another fetcher, every GET held at a gate until the test lets it through.
class GatedFetcher final : public HTTPFetching {
public:
    GatedFetcher(std::shared_ptr<HTTPFetching> inner, std::shared_ptr<fakes::Gate> gate)
        : inner_(std::move(inner)), gate_(std::move(gate)) {}
    // Waiting comes before the inner fetch, so no answer exists until the gate opens. The stop
    // token goes to both steps.
    Body fetch(const Url& url, std::int64_t limit, std::stop_token stop) override {
        gate_->hold(stop);
        return inner_->fetch(url, limit, stop);
    }
    // Requests through head and fetchDigest go straight to the inner fetcher without waiting at
    // the gate.
    HTTPResponse head(const Url& url, std::stop_token stop) override { return inner_->head(url, stop); }
    Digest fetchDigest(const Url& url, std::int64_t limit, std::stop_token stop) override {
        return inner_->fetchDigest(url, limit, stop);
    }

private:
    // Shares ownership of the wrapped fetcher, which stays alive after this object takes its place
    // in the environment.
    std::shared_ptr<HTTPFetching> inner_;
    std::shared_ptr<fakes::Gate> gate_;
};

// The same ready app read by two connections at once (a second launch with the same project, or one launch given
// it twice): both pass the first look before either is stored, and only one may store it; the other shows it as
// connected.
TEST(ConnectSessionImport, TheSameAppReadTwiceAtOnceIsStoredOnce) {
    ModelHarness h;
    PebbleFixture first(h);
    first.publish("pebble/appcast.xml", feedText({{"3", "https://updates.example.com/pebble/Pebble-1.2.zip"}}));
    // Opened after the first fixture has edited the plist, so both sessions read the same finished
    // setup, each under its own project ID.
    SessionFixture second(h, first.session->url);
    // The live feed answers once both have read the project.
    auto gate = std::make_shared<fakes::Gate>();
    // The old fetcher is copied into the new one before the assignment replaces it.
    h->env.fetcher = std::make_shared<GatedFetcher>(h->env.fetcher, gate);
    int ended = 0;
    // The reads are spawned without waiting, so both can be under way together. The callback
    // counts an end whatever its outcome; success is judged by the phases below.
    for (const auto* each : {&first.session, &second.session})
        std::ignore = spawn<void>(h.queue, (*each)->read(std::nullopt), [&ended](TaskOutcome<void>) { ++ended; });
    // Both sessions must leave the reading phase while the feed is still held. If the gate opened
    // sooner, one could be stored before the other took its first look, and the two would no
    // longer compete.
    ASSERT_TRUE(
        h.runUntil([&] { return first.phase().kind != Kind::reading && second.phase().kind != Kind::reading; }));
    gate->release();
    ASSERT_TRUE(h.runUntil([&] { return ended == 2; }));

    std::vector<Uuid> stored;
    for (const Project& project : h.store().loadProjects())
        if (project.bundleIdentifier == "com.example.Pebble")
            stored.push_back(project.id);
    // An empty list must stop the test here, because front() is called on it below.
    ASSERT_EQ(stored.size(), 1u) << "one project per app";
    // The model's list is counted apart from the store, since a duplicate could appear in either
    // one alone.
    std::size_t listed = 0;
    for (const Project& project : h->projects.get())
        listed += project.bundleIdentifier == "com.example.Pebble" ? 1 : 0;
    EXPECT_EQ(listed, 1u);
    // Which session wins is left open; the stored ID tells, and the checks below follow it.
    const bool firstWon = stored.front() == first.session->projectID;
    const SessionFixture& won = firstWon ? first : second;
    const SessionFixture& lost = firstWon ? second : first;
    EXPECT_EQ(won.phase(), ConnectSession::Phase::done(won.session->projectID));
    EXPECT_EQ(lost.phase().kind, Kind::alreadyConnected);
    EXPECT_EQ(lost.phase().project, won.session->projectID);
    EXPECT_FALSE(h.store().loadImportedFeed(lost.session->projectID)) << "nothing kept for the one not stored";
}

TEST(ConnectSessionImport, AReadyButUnsandboxedAppIsConnectedWithItsSandboxProblem) {
    ModelHarness h;
    SessionFixture f(h, sampleContainer(h, "Inkwell"));
    const auto plist = f.session->url.parent_path() / "Inkwell" / "Info.plist";
    // With its key on this machine the app raises no missing-key problem that could stand in for
    // the sandbox one.
    const auto key = h.env().keyStore->createKey("com.example.Inkwell");
    const auto text = files::read(plist);
    // The search for the string element starts at the key's name, so an earlier value in the plist
    // isn't taken. The 8 is the length of the opening tag, which leaves start on the first
    // character of the value.
    const auto start = text.find("<string>", text.find("<key>SUPublicEDKey</key>")) + 8;
    editFile(plist, text.substr(start, text.find("</string>", start) - start), key);
    // Nothing is published in this folder. A feed that isn't there yet raises no problem, so the
    // sandbox problem is the one left to show.
    serveHost(h, "updates.example.com", h.root() / "served");
    f.read();
    EXPECT_EQ(f.phase(), ConnectSession::Phase::done(f.session->projectID));
    EXPECT_EQ(h->attention.get().at(f.session->projectID).kind, Problem::Kind::sandboxSettings);
    EXPECT_TRUE(f.stored()->readiness.isReady());
}

TEST(ConnectSessionProject, SigningAndFormatFollowTheMachine) {
    // The match rests on the third field: this one equals the team ID given to the app below,
    // while the team written in the name does not.
    const SigningIdentity mine{"Developer ID Application: Jo (TEAM1)", std::string(40, 'A'), "ABCDE12345", {}};
    const SigningIdentity theirs{"Developer ID Application: Al (TEAM2)", std::string(40, 'B'), "OTHER00000", {}};
    struct Case {
        const char* name;
        bool simulated;
        std::vector<SigningIdentity> identities;
        ArchiveFormat preferred;
        SigningMode mode;
        ArchiveFormat format;
    };
    // A disk image is preferred in the third case but becomes a zip because there is no identity
    // to sign it with. In the last case the other team's identity is listed first, so taking the
    // first entry instead of matching the team would fail.
    const std::vector<Case> cases = {
        {"simulated Apple signs with the simulated identity",
         true,
         {},
         ArchiveFormat::dmg,
         SigningMode::localIdentity,
         ArchiveFormat::dmg},
        {"simulated, zip preferred", true, {}, ArchiveFormat::zip, SigningMode::localIdentity, ArchiveFormat::zip},
        {"no identity: Xcode signs and a disk image can't be made",
         false,
         {},
         ArchiveFormat::dmg,
         SigningMode::xcodeManaged,
         ArchiveFormat::zip},
        {"the team's one identity",
         false,
         {theirs, mine},
         ArchiveFormat::dmg,
         SigningMode::localIdentity,
         ArchiveFormat::dmg},
    };
    for (const auto& c : cases) {
        ModelHarness h;
        SessionFixture f(h, sampleContainer(h, "Tally"));
        f.read();
        // This is a copy, so the team ID can be set without touching the session's own inspection.
        auto app = *f.session->inspection.get()->app;
        app.teamID = "ABCDE12345";
        // The machine's state is set after the read, so the cases differ in what makeProject sees
        // and not in how the project was read.
        h->env.simulateApple = c.simulated;
        auto status = h->status.get();
        status.identities = c.identities;
        h->status = status;
        h.preferences().setDefaultArchiveFormat(c.preferred);
        const auto location = UploadLocation::forFolder(*Url::parse("https://cdn.example.com/tally/"));
        const auto project = f.session->makeProject(*f.session->inspection.get(), app, location);
        EXPECT_EQ(project.signing.mode, c.mode) << c.name;
        EXPECT_EQ(project.format, c.format) << c.name;
        if (c.simulated) {
            // The simulated identity is built from an expiry 365 days (365 × 86,400 seconds) after
            // the harness clock's time, so the expected one must start from the same clock to be
            // equal.
            const auto expires = time::toTimestamp(h.clock->now()) + std::chrono::seconds(31'536'000);
            EXPECT_EQ(project.signing.identity, simulatedSigningIdentity(SimulatedSigningIdentities(expires)))
                << c.name;
        } else if (c.mode == SigningMode::localIdentity) {
            EXPECT_EQ(project.signing.identity, mine) << c.name;
        }
    }
}

TEST(ConnectSessionProject, TheRecordComesFromTheReadingAndTheLocation) {
    ModelHarness h;
    SessionFixture f(h, sampleContainer(h, "Tally"));
    // Set before the read and the calls to makeProject, which must carry this choice of Xcode into
    // the record.
    h->env.defaults->set(DefaultsKey<std::string>{"QMDeveloperDir", ""}, std::string("/Applications/Xcode-beta.app"));
    f.read();
    const auto inspection = *f.session->inspection.get();
    // Refers into the local copy above, which has to outlive it.
    const auto& app = *inspection.app;
    struct Case {
        std::string feed, prefix;
        std::optional<std::string> feedOverride, prefixOverride;
    };
    const std::string folder = "https://cdn.example.com/tally/";
    // Each case moves one part away from what the folder implies. The first matches on both and
    // stores no override, the second changes only the feed's name, and the third changes only the
    // host of the downloads.
    const std::vector<Case> cases = {
        {folder + "appcast.xml", folder, std::nullopt, std::nullopt},
        {folder + "beta.xml", folder, folder + "beta.xml", std::nullopt},
        {folder + "appcast.xml", "https://dl.example.com/tally/", std::nullopt, "https://dl.example.com/tally/"},
    };
    for (const auto& c : cases) {
        // The parts go in the order folder, feed, download prefix, and are given separately so
        // that each can disagree with the folder.
        const UploadLocation location{*Url::parse(folder), *Url::parse(c.feed), *Url::parse(c.prefix)};
        const auto project = f.session->makeProject(inspection, app, location);
        EXPECT_EQ(project.id, f.session->projectID);
        EXPECT_EQ(project.name, "Tally");
        EXPECT_EQ(project.containerPath, inspection.containerPath);
        EXPECT_EQ(project.projectFilePath, app.projectFilePath);
        EXPECT_EQ(project.scheme, app.scheme);
        EXPECT_EQ(project.configuration, "Release");
        EXPECT_EQ(project.bundleIdentifier, "com.example.Tally");
        EXPECT_TRUE(project.bookmark);
        EXPECT_EQ(project.uploadFolder, folder);
        EXPECT_EQ(project.feedURLOverride, c.feedOverride) << c.feed;
        EXPECT_EQ(project.downloadPrefixOverride, c.prefixOverride) << c.prefix;
        // Tally has no finished setup, so its record starts as needing it, whatever the location
        // says.
        EXPECT_EQ(project.readiness, Readiness::needsSetup());
        EXPECT_EQ(project.projectVersion, app.marketingVersion);
        EXPECT_EQ(project.developerDir, "/Applications/Xcode-beta.app");
        EXPECT_FALSE(project.usesSwiftUILifecycle); // Tally is an AppKit app
        EXPECT_EQ(project.appIconPath, inspection.appIconPath);
        EXPECT_EQ(project.createdAt, time::toTimestamp(h.clock->now()));
    }
}

} // namespace
} // namespace qm::testing
