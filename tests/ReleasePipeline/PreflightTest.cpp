// The preflight's checks in their order, against fake project facts and Apple services, and the stand-in Xcode.
#include "Notarization/NotaryError.hpp"
#include "ReleasePipeline/Problems.hpp"
#include "SparkleSigning/SparkleKeyError.hpp"
#include "StageFixture.hpp"

namespace qm::testing {
namespace {

using Kind = StageFailure::Kind;

// Runs the real LiveStageServices::preflight over the fixture's fakes. reset() sets up a state
// that passes the checks, so a test can break one fact and know that the failure comes from it.
class PreflightTest : public StageFixture {
protected:
    void SetUp() override {
        StageFixture::SetUp();
        reset();
    }

    // SetUp calls this after the base's own SetUp, and the table test calls it again before each
    // row, so one row's broken fact can't fail the next. It leaves the collected lines and the
    // count of identity listings alone; a test that runs preflight more than once has to clear
    // those itself.
    void reset() {
        notary->failure = nullptr;
        projects->failure.reset();
        projects->facts = goodFacts();
        projects->git = GitFacts{"main", "0123abcd", false};
        // The keychain lists just the identity the project signs with. value() throws if the
        // fixture's project has no identity.
        identities->identities = {project().signing.identity.value()};
        // 50 GB is far above the 2 GB minimum, so free space doesn't stop a test that leaves it
        // alone.
        freeSpace->bytes = 50'000'000'000;
    }

    // These facts have to agree with the fixture's project: its scheme, the feed address that
    // follows from its upload folder, and the update key it is bound to. sandboxShortfall stays
    // unset, so the sandbox check finds nothing to report.
    ProjectFacts goodFacts() const {
        ProjectFacts facts;
        facts.appBundleIdentifier = "com.example.app";
        facts.appScheme = "Example";
        facts.sparklePresent = true;
        facts.feedURL = "https://updates.example.com/appcast.xml";
        facts.publicKey = publicKey;
        facts.startsUpdater = true;
        return facts;
    }

    PreflightReport preflight(const Project& project, bool simulate = false,
                              std::map<std::string, std::string> xcode = {}) {
        auto configuration = this->configuration(simulate);
        // Without overrides the configuration keeps the runner the fixture gave it.
        if (!xcode.empty()) {
            auto environment = world.environment();
            for (auto& [key, value] : xcode)
                environment[key] = value;
            configuration.runner = std::make_shared<ProcessToolRunner>(environment);
        }
        LiveStageServices services(configuration);
        return services.preflight(context(job(ArchiveFormat::zip, simulate), project));
    }
};

TEST_F(PreflightTest, AReadyProjectReportsXcodeAndGit) {
    const PreflightReport report = preflight(project());
    EXPECT_EQ(report, (PreflightReport{"26.1", "main", "0123abcd", false}));
    EXPECT_EQ(lines, std::vector<std::string>{"Checked Example: scheme Example, Release build"});

    // Uncommitted changes and an untested Xcode only add lines.
    lines.clear();
    projects->git.dirty = true;
    EXPECT_EQ(preflight(project(), false, {{"QM_STANDIN_XCODE_VERSION", "15.4"}}).xcodeVersion, "15.4");
    // The three are the usual line, the Xcode note and the note on uncommitted changes. This is an
    // ASSERT because the checks below index into the list.
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_TRUE(lines[1].starts_with("Quillmark is tested with Xcode 26 and 27. Releases with Xcode 15.4"));
    EXPECT_EQ(lines[2], "The project has uncommitted changes; that's recorded with the release");
}

// Each row breaks one thing in a state that otherwise passes, and names the failure it must lead
// to.
TEST_F(PreflightTest, EachCheckStopsWithItsProblem) {
    // kind and details have defaults, and the loop compares them for every row. A row that leaves
    // them out therefore still asserts needsUserAction and no details.
    struct Case {
        std::string name;
        std::function<void(PreflightTest&, Project&)> arrange;
        std::string title;
        Kind kind = Kind::needsUserAction;
        std::string details = {};
    };
    // Shared by the rows that need an already pinned project; their lambdas capture it by copy.
    const PinnedIdentity pin{"com.example.app", "", "https://updates.example.com/appcast.xml"};
    const std::vector<Case> cases{
        {"licence", [](auto& t, auto&) { t.projects->failure = ProjectReadError("Accept the licence.", true); },
         "Xcode needs you to accept its license"},
        {"unreadable",
         [](auto& t, auto&) { t.projects->failure = ProjectReadError("Xcode couldn't read the project. x", false); },
         "Xcode couldn't read Example", Kind::needsUserAction, "Xcode couldn't read the project. x"},
        {"no app", [](auto& t, auto&) { t.projects->facts.appBundleIdentifier.reset(); },
         "Example's scheme Example is gone"},
        {"another scheme's app", [](auto& t, auto&) { t.projects->facts.appScheme = "Example Helper"; },
         "Example's scheme Example is gone"},
        {"identifier changed",
         [pin](auto& t, auto& p) {
             // Only with a pin is there an earlier identifier to compare with: "Was" comes from
             // the pin, "Now" from the project.
             p.pinned = pin;
             t.projects->facts.appBundleIdentifier = "com.example.renamed";
         },
         "Example's bundle identifier changed", Kind::needsUserAction,
         "Was: com.example.app\nNow: com.example.renamed"},
        {"no upload folder", [](auto&, auto& p) { p.uploadFolder.reset(); }, "Example needs setup"},
        {"no key binding", [](auto&, auto& p) { p.sparkle.reset(); }, "Example needs setup"},
        {"no Sparkle", [](auto& t, auto&) { t.projects->facts.sparklePresent = false; }, "Example needs setup"},
        {"address differs, no pin",
         [](auto& t, auto&) { t.projects->facts.feedURL = "https://other.example.com/appcast.xml"; },
         "Example's update address no longer matches", Kind::needsUserAction,
         "Project: https://other.example.com/appcast.xml\nExpected: https://updates.example.com/appcast.xml"},
        {"pinned address gone",
         [pin](auto& t, auto& p) {
             // With a pin, a missing address is reported as a change from the pinned one, not as a
             // mismatch with the upload folder.
             p.pinned = pin;
             t.projects->facts.feedURL.reset();
         },
         "Example's update address changed", Kind::needsUserAction,
         "Was: https://updates.example.com/appcast.xml\nNow: nothing"},
        {"pinned address kept, upload location moved",
         [pin](auto& t, auto& p) {
             // The feed still equals the pin, so the check for a changed address passes. The next
             // comparison then fails, because the expected address is built from the moved upload
             // folder: its URL plus appcast.xml.
             p.pinned = pin;
             p.uploadFolder = "https://cdn.example.com/";
             t.projects->facts.feedURL = pin.feedURL;
         },
         "Example's update address no longer matches", Kind::needsUserAction,
         "Project: https://updates.example.com/appcast.xml\nExpected: https://cdn.example.com/appcast.xml"},
        {"key differs", [](auto& t, auto&) { t.projects->facts.publicKey.reset(); },
         "Example's update key no longer matches", Kind::needsUserAction, "Project: none\nExpected: " + publicKey},
        {"sandbox",
         [](auto& t, auto&) {
             // The first list holds what is missing, and it becomes the details: "x".
             t.projects->facts.sandboxShortfall = SandboxAdvice{{"x"}, {}, true, {}};
         },
         "Example can't install updates yet", Kind::needsUserAction, "x"},
        {"no updater", [](auto& t, auto&) { t.projects->facts.startsUpdater = false; },
         "Example doesn't seem to start Sparkle"},
        {"certificate gone", [](auto& t, auto&) { t.identities->identities.clear(); },
         "Your signing certificate is missing"},
        {"certificate expired",
         [](auto& t, auto&) { t.identities->identities[0].expires = time::parseIso8601("2026-03-06T10:00:00Z"); },
         "Your signing certificate has expired"},
        {"no notary profile", [](auto&, auto&) {}, "Apple notarization isn't set up"},
        {"Apple unreachable",
         [](auto& t, auto&) {
             // The one row that ends as transient: being offline can pass without the user doing
             // anything, while a refused key can't.
             t.notary->failure = std::make_exception_ptr(NotaryError(NotaryError::Kind::transient, "offline"));
         },
         "Quillmark can't reach Apple right now", Kind::transient, "offline"},
        {"key refused",
         [](auto& t, auto&) {
             t.notary->failure = std::make_exception_ptr(NotaryError(NotaryError::Kind::credentials, "401"));
         },
         "Apple didn't accept your notarization key", Kind::needsUserAction, "401"},
        {"keychain refused", [](auto&, auto&) {}, "macOS didn't let Quillmark use your Keychain"},
        {"update key missing", [](auto&, auto& p) { p.sparkle->account = "Nobody"; },
         "Example's update key isn't in your Keychain", Kind::needsUserAction, "Keychain account: Nobody"},
        {"one byte short", [](auto& t, auto&) { t.freeSpace->bytes = 1'999'999'999; },
         "Your Mac is almost out of space"},
        {"licence not accepted", [](auto&, auto&) {}, "Xcode needs you to accept its license"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        reset();
        // A new copy for each row, so that an edit such as p.sparkle.reset() ends with the row.
        Project project = this->project();
        c.arrange(*this, project);
        auto configuration = this->configuration(false);
        // Three rows change the configuration, which arrange can't reach, so they are matched by
        // name. If a row is renamed, its condition must be renamed too, or the row runs unbroken
        // and preflight has nothing to report.
        if (c.name == "no notary profile")
            configuration.defaultNotaryProfile = [] { return std::optional<std::string>(); };
        if (c.name == "keychain refused") {
            auto failing = std::make_shared<fakes::FailingKeyStore>(keys);
            failing->publicKeyFailure =
                std::make_exception_ptr(SparkleKeyError(SparkleKeyError::Kind::keychainDenied, "denied"));
            configuration.keyStore = failing;
        }
        if (c.name == "licence not accepted") {
            auto environment = world.environment();
            environment["QM_STANDIN_XCODE_STATE"] = "license";
            configuration.runner = std::make_shared<ProcessToolRunner>(environment);
        }
        LiveStageServices services(configuration);
        const auto failure = failureOf([&] { services.preflight(context(job(), project)); });
        EXPECT_EQ(failure.kind, c.kind);
        EXPECT_EQ(failure.problem.title, c.title);
        EXPECT_EQ(failure.problem.details, c.details);
        // No row sends the job back to another stage.
        EXPECT_EQ(failure.resumeAt, std::nullopt);
    }
}

TEST_F(PreflightTest, ChecksThatDoNotApplyAreSkipped) {
    // A pinned project never asks for the updater; a dismissed check doesn't either.
    projects->facts.startsUpdater = false;
    Project pinned = project();
    // The pin agrees with the facts in each field, so the updater check is the only one left that
    // could stop this project.
    pinned.pinned = PinnedIdentity{"com.example.app", publicKey, "https://updates.example.com/appcast.xml"};
    EXPECT_NO_THROW(preflight(pinned));
    Project dismissed = project();
    dismissed.updaterCheckDismissed = true;
    EXPECT_NO_THROW(preflight(dismissed));

    // Xcode-managed signing and simulated Apple never list identities.
    identities->identities.clear();
    // The runs above may have listed identities, so the count starts again here.
    identities->listings = 0;
    // The projects below are neither pinned nor dismissed, so the updater check applies to them
    // again.
    projects->facts.startsUpdater = true;
    Project managed = project();
    managed.signing = SigningSetup{SigningMode::xcodeManaged, std::nullopt};
    EXPECT_NO_THROW(preflight(managed));
    // The project signs with a certificate that the emptied keychain no longer holds; only the
    // simulation lets it pass.
    EXPECT_NO_THROW(preflight(project(), true));
    EXPECT_EQ(identities->listings, 0);

    // A certificate with ten days left passes; exactly the minimum of free space passes; an unreadable volume
    // skips the check.
    identities->identities = {project().signing.identity.value()};
    // By the same clock, the certificate in the table's expired row ran out one day ago.
    identities->identities[0].expires = time::parseIso8601("2026-03-17T10:00:00Z");
    // Together with the table's "one byte short" row this fixes the boundary: 1'999'999'999 bytes
    // fail, the minimum itself passes.
    freeSpace->bytes = PipelineConfiguration::standardMinimumFreeBytes;
    EXPECT_NO_THROW(preflight(project()));
    freeSpace->bytes.reset();
    EXPECT_NO_THROW(preflight(project()));
}

// Covers the message and the two actions, which the table test doesn't compare.
TEST_F(PreflightTest, AFreeSpaceShortageNamesTheMinimum) {
    freeSpace->bytes = 10;
    LiveStageServices services(configuration(false));
    const auto failure = failureOf([&] { services.preflight(context(job(), project())); });
    EXPECT_EQ(failure.problem.message, "Free up at least 2 GB, then try again.");
    EXPECT_EQ(failure.problem.mainAction, Problem::Action::showMeHow);
    EXPECT_EQ(failure.problem.secondaryAction, Problem::Action::tryAgain);
}

} // namespace
} // namespace qm::testing
