#include "ModelHarness.hpp"

#include <gtest/gtest.h>

namespace qm {
namespace {

namespace fs = std::filesystem;
using testing::ModelHarness;

Release release(const Project& project, const std::string& version, const std::string& build,
                std::optional<Uuid> trackID = std::nullopt, UploadStatus upload = UploadStatus::verifiedLive,
                FeedStatus feed = FeedStatus::inFeed) {
    Release r;
    r.id = Uuid::random();
    r.projectID = project.id;
    r.version = version;
    r.build = build;
    r.trackID = trackID;
    r.uploadStatus = upload;
    r.feedStatus = feed;
    return r;
}

/// A connected app whose container exists, with its history set in the model.
struct StatusFixture {
    ModelHarness h;
    Project project;
    Track beta;

    StatusFixture() {
        const fs::path container = h.root() / "apps" / "Tally" / "Tally.xcodeproj";
        fs::create_directories(container);
        project = h.makeProject("Tally", container);
        beta.id = Uuid::random();
        beta.name = "Beta";
    }
    void history(std::vector<Release> releases, std::optional<ImportedFeed> imported = std::nullopt) {
        h->histories.mutate([&](auto& all) {
            all[project.id] = FeedHistory{std::move(releases), std::move(imported)};
        });
    }
    void activeJob(const std::string& version) {
        ReleaseJob job(Uuid::random(), project.id, version, "99", "", NotesFormat::plainText, std::nullopt,
                       ArchiveFormat::zip, true, time::toTimestamp(h.clock->now()));
        job.stage = JobStage::archiving;
        h->jobs.mutate([&](auto& all) { all[job.id] = job; });
    }
};

struct LineCase {
    std::string name;
    std::function<void(StatusFixture&)> arrange;
    std::string text;
    bool releasing;
};

class StatusLines : public ::testing::TestWithParam<LineCase> {};

TEST_P(StatusLines, TheFirstRowThatAppliesGivesTheLine) {
    StatusFixture f;
    GetParam().arrange(f);
    const auto line = f.h->statusLine(f.project);
    EXPECT_EQ(line.text, GetParam().text);
    EXPECT_EQ(line.releasing, GetParam().releasing);
}

Problem sandboxProblem() {
    Problem p;
    p.kind = Problem::Kind::sandboxSettings;
    p.title = "Sandbox";
    return p;
}

INSTANTIATE_TEST_SUITE_P(
    AppModelStatus, StatusLines,
    ::testing::Values(
        LineCase{"Missing", [](auto& f) { f.project.containerPath = (f.h.root() / "gone").string(); },
                 "Project not found", false},
        LineCase{"NeedsSetup", [](auto& f) { f.project.readiness = Readiness::needsSetup(); }, "Needs Sparkle setup",
                 false},
        LineCase{"Unsupported", [](auto& f) { f.project.readiness = Readiness::unsupported("No macOS app."); },
                 "No macOS app.", false},
        LineCase{"Sandbox",
                 [](auto& f) { f.h->attention.mutate([&](auto& all) { all[f.project.id] = sandboxProblem(); }); },
                 "Needs Sparkle's sandbox settings", false},
        LineCase{"OtherAttentionChangesNothing",
                 [](auto& f) { f.h->attention.mutate([&](auto& all) { all[f.project.id] = Problem{}; }); },
                 "Ready for its first release", true},
        LineCase{"PendingSetupBeforeReleasing",
                 [](auto& f) {
                     f.project.pendingSetup = {PendingSetupItem::keyBackup};
                     f.history({release(f.project, "1.0", "1", std::nullopt, UploadStatus::staged)});
                 },
                 "Almost ready \u00B7 finish setup", false},
        LineCase{"Releasing", [](auto& f) { f.activeJob("2.0"); }, "Releasing 2.0\u2026", true},
        LineCase{"StagedNewestFirst",
                 [](auto& f) {
                     f.history({release(f.project, "1.3", "13", f.beta.id, UploadStatus::staged),
                                release(f.project, "1.2", "12", std::nullopt, UploadStatus::staged)});
                 },
                 "1.3 is ready to upload", true},
        LineCase{"FirstRelease", [](auto&) {}, "Ready for its first release", true},
        LineCase{"TrackAhead",
                 [](auto& f) {
                     f.project.tracks = std::vector<Track>{f.beta};
                     f.history({release(f.project, "1.3", "13", f.beta.id), release(f.project, "1.2", "12")});
                 },
                 "1.2 is live \u00B7 Beta testers have 1.3", true},
        LineCase{"TrackBehind",
                 [](auto& f) {
                     f.project.tracks = std::vector<Track>{f.beta};
                     f.history({release(f.project, "1.2", "12"), release(f.project, "1.1", "11", f.beta.id)});
                 },
                 "1.2 is live \u00B7 ready for the next release", true},
        LineCase{"ImportedOnly",
                 [](auto& f) {
                     ImportedFeed feed;
                     ImportedItem item;
                     item.build = "7";
                     item.shortVersion = "0.7";
                     feed.items = {item};
                     f.history({}, feed);
                 },
                 "0.7 is live \u00B7 ready for the next release", true},
        LineCase{"RemovedStagedBehindLive",
                 [](auto& f) {
                     f.history(
                         {release(f.project, "1.3", "13", std::nullopt, UploadStatus::staged, FeedStatus::removed),
                          release(f.project, "1.2", "12")});
                 },
                 "1.2 is live \u00B7 ready for the next release", true}),
    [](const auto& info) { return info.param.name; });

TEST(AppModelStatus, UnfinishedReleasesTakeTheNewestOfEachLineWhileStaged) {
    StatusFixture f;
    f.history({release(f.project, "1.3", "13", f.beta.id, UploadStatus::staged),
               release(f.project, "1.2", "12", std::nullopt, UploadStatus::staged),
               release(f.project, "1.1", "11", std::nullopt, UploadStatus::staged),
               release(f.project, "1.0", "10", f.beta.id)});
    const auto unfinished = f.h->unfinishedReleases(f.project.id);
    ASSERT_EQ(unfinished.size(), 2u);
    EXPECT_EQ(unfinished[0].build, "13");
    EXPECT_EQ(unfinished[1].build, "12");
    EXPECT_EQ(f.h->unfinishedRelease(f.project.id, std::nullopt)->build, "12");
    EXPECT_EQ(f.h->unfinishedRelease(f.project.id, f.beta.id)->build, "13");
    EXPECT_EQ(f.h->unfinishedRelease(f.project.id, Uuid::random()), std::nullopt);
}

TEST(AppModelStatus, LookupsAnswerForUnknownIds) {
    StatusFixture f;
    EXPECT_TRUE(f.h->history(Uuid::random()).releases.empty());
    EXPECT_EQ(f.h->screen(f.project.id), ProjectScreen::home());
    ReleaseJob done(Uuid::random(), f.project.id, "1", "1", "", NotesFormat::plainText, std::nullopt,
                    ArchiveFormat::zip, true, time::toTimestamp(f.h.clock->now()) + std::chrono::hours(1));
    done.stage = JobStage::completed;
    ReleaseJob failed = done;
    failed.id = Uuid::random();
    failed.stage = JobStage::failed;
    failed.createdAt = time::toTimestamp(f.h.clock->now());
    f.h->jobs = std::map<Uuid, ReleaseJob>{{done.id, done}, {failed.id, failed}};
    EXPECT_EQ(f.h->latestActiveJob(f.project.id)->id, failed.id) << "a failed job is still active";
    EXPECT_EQ(f.h->screen(f.project.id), ProjectScreen::progress(failed.id));
}

TEST(AppModelStatus, TheUploadLocationOfASeparateFeed) {
    StatusFixture f;
    f.project.uploadFolder = "https://example.com/apps/tally/";
    Release r = release(f.project, "1.0", "1");
    EXPECT_EQ(AppModel::uploadLocation(r, f.project)->feedURL.text(), "https://example.com/apps/tally/appcast.xml");
    r.separateFeedURL = "https://example.com/apps/tally/beta/appcast.xml";
    const auto separate = AppModel::uploadLocation(r, f.project);
    EXPECT_EQ(separate->feedURL.text(), "https://example.com/apps/tally/beta/appcast.xml");
    EXPECT_EQ(separate->folder.text(), "https://example.com/apps/tally/beta/");
    r.separateFeedURL = "not an address";
    EXPECT_EQ(AppModel::uploadLocation(r, f.project)->feedURL.text(), "https://example.com/apps/tally/appcast.xml");
    f.project.uploadFolder.reset();
    EXPECT_EQ(AppModel::uploadLocation(r, f.project), std::nullopt);
}

struct ReadinessCase {
    std::string name;
    std::function<void(StatusFixture&)> arrange;
    std::optional<std::string> title; ///< none: no problem
    std::optional<Problem::Action> action;
};

class Readinesses : public ::testing::TestWithParam<ReadinessCase> {};

TEST_P(Readinesses, TheFirstTestThatAppliesGivesTheProblem) {
    StatusFixture f;
    GetParam().arrange(f);
    const auto problem = f.h->readinessProblem(f.project);
    if (!GetParam().title) {
        EXPECT_EQ(problem, std::nullopt) << problem->title;
        return;
    }
    ASSERT_TRUE(problem);
    EXPECT_EQ(problem->title, *GetParam().title);
    EXPECT_EQ(problem->mainAction, GetParam().action);
}

void notaryChecked(StatusFixture& f, std::optional<bool> valid, std::optional<std::string> profile = std::nullopt) {
    EnvironmentStatus status = f.h->status.get();
    status.notaryValid = valid;
    status.notaryProfile = profile;
    f.h->status = status;
}

SigningIdentity identityExpiring(StatusFixture& f, std::chrono::hours in) {
    SigningIdentity identity{"Developer ID Application: Ada (ABCDE12345)", std::string(40, 'A'), "ABCDE12345",
                             time::toTimestamp(f.h.clock->now()) + in};
    f.project.signing = SigningSetup{SigningMode::localIdentity, identity};
    return identity;
}

INSTANTIATE_TEST_SUITE_P(
    AppModelStatus, Readinesses,
    ::testing::Values(
        ReadinessCase{"Attention",
                      [](auto& f) {
                          Problem stored;
                          stored.title = "Stored";
                          f.h->attention.mutate([&](auto& all) { all[f.project.id] = stored; });
                          f.project.readiness = Readiness::needsSetup();
                      },
                      "Stored", std::nullopt},
        // The status line says "Project not found" first: so does the card, with Locate at once, and the stored
        // problem shows once the project is found.
        ReadinessCase{"MissingBeforeAttention",
                      [](auto& f) {
                          Problem stored;
                          stored.title = "Stored";
                          f.h->attention.mutate([&](auto& all) { all[f.project.id] = stored; });
                          f.project.containerPath = (f.h.root() / "gone").string();
                      },
                      "Tally's Xcode project isn't on this Mac", Problem::Action::locateProject},
        ReadinessCase{"Missing", [](auto& f) { f.project.containerPath = (f.h.root() / "gone").string(); },
                      "Tally's Xcode project isn't on this Mac", Problem::Action::locateProject},
        ReadinessCase{"NeedsSetup", [](auto& f) { f.project.readiness = Readiness::needsSetup(); },
                      "Tally needs Sparkle setup", Problem::Action::setUp},
        ReadinessCase{"Unsupported", [](auto& f) { f.project.readiness = Readiness::unsupported("No app."); },
                      "Quillmark can't release Tally", Problem::Action::showMeHow},
        ReadinessCase{"PendingSetup", [](auto& f) { f.project.pendingSetup = {PendingSetupItem::keyBackup}; },
                      "Two quick things and Tally is ready", Problem::Action::finishSetup},
        ReadinessCase{"NotaryUnsetLive",
                      [](auto& f) {
                          f.h.env().simulateApple = false;
                          notaryChecked(f, false);
                      },
                      "Apple notarization isn't set up", Problem::Action::setUpNotary},
        ReadinessCase{"NotaryBeforeTheFirstCheck", [](auto& f) { notaryChecked(f, std::nullopt); }, std::nullopt,
                      std::nullopt},
        ReadinessCase{"NotaryUnreachable", [](auto& f) { notaryChecked(f, std::nullopt, "qm-notary-A"); }, std::nullopt,
                      std::nullopt},
        ReadinessCase{"NotaryOwnProfile",
                      [](auto& f) {
                          notaryChecked(f, false);
                          f.project.notaryProfile = "mine";
                      },
                      std::nullopt, std::nullopt},
        ReadinessCase{"NotaryFailedButSimulated", [](auto& f) { notaryChecked(f, false, "qm-notary-A"); }, std::nullopt,
                      std::nullopt},
        ReadinessCase{"CertificateExpired", [](auto& f) { identityExpiring(f, std::chrono::hours(-1)); },
                      "Your signing certificate has expired", Problem::Action::openXcodeAccounts},
        ReadinessCase{"CertificateExpiring", [](auto& f) { identityExpiring(f, std::chrono::hours(24 * 10)); },
                      "Your signing certificate expires soon", Problem::Action::openXcodeAccounts},
        ReadinessCase{"CertificateSnoozed",
                      [](auto& f) {
                          identityExpiring(f, std::chrono::hours(24 * 10));
                          f.h.preferences().setCertificateSnoozedUntil(time::toTimestamp(f.h.clock->now()) +
                                                                       std::chrono::hours(24));
                      },
                      std::nullopt, std::nullopt},
        ReadinessCase{"ExpiredIsNeverSnoozed",
                      [](auto& f) {
                          identityExpiring(f, std::chrono::hours(-1));
                          f.h.preferences().setCertificateSnoozedUntil(time::toTimestamp(f.h.clock->now()) +
                                                                       std::chrono::hours(24));
                      },
                      "Your signing certificate has expired", Problem::Action::openXcodeAccounts},
        ReadinessCase{"RenewedCertificateListed",
                      [](auto& f) {
                          SigningIdentity renewed = identityExpiring(f, std::chrono::hours(-1));
                          renewed.expires = time::toTimestamp(f.h.clock->now()) + std::chrono::hours(24 * 365);
                          EnvironmentStatus status = f.h->status.get();
                          status.identities = {renewed};
                          f.h->status = status;
                      },
                      std::nullopt, std::nullopt},
        ReadinessCase{"Ready", [](auto&) {}, std::nullopt, std::nullopt}),
    [](const auto& info) { return info.param.name; });

TEST(AppModelStatus, RefreshFindsXcodeIdentitiesAndTheNotaryProfile) {
    StatusFixture f;
    f.h.run(f.h->refreshStatus());
    EnvironmentStatus status = f.h->status.get();
    EXPECT_TRUE(status.xcodeChecked);
    ASSERT_TRUE(status.xcode) << "the stand-in Xcode";
    EXPECT_TRUE(status.identitiesChecked);
    EXPECT_EQ(status.identities.size(), 1u);
    EXPECT_EQ(status.notaryProfile, std::nullopt);
    EXPECT_EQ(status.notaryValid, false);

    f.h.env().defaults->set(DefaultsKey<std::string>{AppPreferences::notaryProfileKey, ""}, std::string("unknown"));
    f.h.run(f.h->refreshStatus());
    status = f.h->status.get();
    EXPECT_EQ(status.notaryProfile, "unknown");
    EXPECT_EQ(status.notaryValid, false);
    EXPECT_EQ(status.notaryMessage, "No Keychain password item found for profile: unknown");
}

} // namespace
} // namespace qm
