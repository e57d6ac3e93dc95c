/*
 * Runs whole moves against a simulated Cloudflare account and an old host that is just a folder on
 * disk, then checks the bucket's files, the remaining keys and the temporary folder. A test
 * publishes a live app, lets the setup plan from what the old host serves at that moment, and runs
 * the plan. Changes made between planning and running stand for a world that moved on in the
 * meantime. Attached domains show up as marker files inside a bucket's folder, so deleting a
 * marker hands the address back to the old host.
 */
#include "CloudflareSetupSupport.hpp"

#include <cstdlib>

namespace qm {
namespace {

using namespace cloudflare_test;
using S = CloudflareSetupStep;
using Outcome = CloudflareHostingResult::Outcome;

/// Moves run with their own temporary folder, so a test can see that none is left behind.
class CloudflareSetupMoveTest : public SetupFixture {
protected:
    // The base class is constructed before this initializer runs, so folder is ready here. The
    // directory itself is created later, in SetUp.
    fs::path temporary = folder.path() / "tmp";
    // Empty stands for "was not set", in which case TearDown removes the variable instead of
    // restoring it.
    std::string savedTmp;
    // Steps pile up over every move() in a test, so a test that looks at a second move on its own
    // has to clear this first.
    std::vector<S> reported;

    // The folder must exist before TMPDIR names it. The base SetUp goes first, as the simulated
    // account belongs to it.
    void SetUp() override {
        SetupFixture::SetUp();
        fs::create_directories(temporary);
        // The old value is copied into a string at once, because the pointer from getenv may no
        // longer hold after the setenv below.
        if (const char* t = std::getenv("TMPDIR"))
            savedTmp = t;
        ::setenv("TMPDIR", temporary.c_str(), 1);
    }
    // The environment belongs to the whole process, so without this a later test in the same run
    // would inherit this test's folder.
    void TearDown() override {
        if (savedTmp.empty())
            ::unsetenv("TMPDIR");
        else
            ::setenv("TMPDIR", savedTmp.c_str(), 1);
    }

    // Throws if the folder itself is gone, so a move may delete what it put inside but not the
    // folder.
    bool noTemporaryFolderLeft() { return fs::is_empty(temporary); }

    // Maps each host to the zone it gets attached in. A host without an entry makes the run stop
    // with a sentence about adding its domain.
    CloudflareSetup::Zones zones() { return {{"dl.example.org", zone}}; }

    // Plans and runs in one go, so changes to the old host must be made before the call. The stop
    // token reaches the run but not the planning. A plan of another kind is reported without
    // ending the test, and an error from either half passes through to the caller. The waits for
    // the address take place in virtual time.
    CloudflareHostingResult move(const CloudflareAppAddress& a, std::stop_token stop = {}) {
        const auto s = setup();
        const auto plan = s.plan(a, account, {});
        EXPECT_TRUE(std::holds_alternative<CloudflareMovePlan>(plan.value));
        return inVirtualTime([&] {
            return s.run(
                plan, a, zones(), "App", account, [this](S step) { reported.push_back(step); }, stop);
        });
    }
};

// The whole path without trouble. The domain comes after the upload, so the old host keeps
// answering until the bucket holds the files.
TEST_F(CloudflareSetupMoveTest, MovesASignedLiveAppIntoTheBucket) {
    publishLiveApp();
    const auto result = move(address());
    EXPECT_EQ(reported, (std::vector<S>{S::download, S::bucket, S::key, S::upload, S::domain, S::address}));
    // The first entry is the marker left by attaching the domain, not a copied file. That is why
    // five names are listed here while the outcome counts four files.
    EXPECT_EQ(bucketFiles("dl-example-org"),
              (std::vector<std::string>{".domain-dl.example.org", "app/App-1.zip", "app/App-2.zip", "app/appcast.xml",
                                        "app/notes/2.html"}));
    EXPECT_EQ(files::read(root / "dl-example-org" / "app" / "App-2.zip"), "archive two, a little longer");
    EXPECT_EQ(result.outcome, Outcome::moved({4, 0}));
    // The address now leads to the bucket, which serves the copied feed byte for byte.
    EXPECT_TRUE(result.addressAnswered);
    // One key exists, and it is the one handed back to the caller.
    EXPECT_EQ(cf->keyIDs(), std::vector<std::string>{result.settings.keyID});
    EXPECT_TRUE(noTemporaryFolderLeft());
    // Nothing changed on the old host.
    EXPECT_EQ(files::read(oldHost / "app" / "appcast.xml"), feedText());

    // Try Again once everything is attached: the bucket now serves the app, so only a key is made.
    EXPECT_EQ(setup().plan(address(), account, {}), CloudflareSetupPlan::use("dl-example-org"));
}

// Both texts are 28 bytes long, so a comparison of lengths would pass and the signature has to
// catch the change. The check belongs to the download step, which precedes the bucket and key
// steps, so nothing exists in the account that would need undoing.
TEST_F(CloudflareSetupMoveTest, ATamperedArchiveMovesNothing) {
    publishLiveApp();
    put("app/App-2.zip", "archive two, a little longer"); // same length, other bytes below
    put("app/App-2.zip", "archive TWO, a little longer");
    const auto error = failure([&] { move(address()); });
    EXPECT_EQ(error, CloudflareError::blocked("https://dl.example.org/app/App-2.zip doesn't match its signature in the "
                                              "feed, so Quillmark didn't move anything. Check that file on your "
                                              "current host, then click Try Again."));
    EXPECT_TRUE(cf->bucketNames().empty());
    EXPECT_TRUE(cf->keyIDs().empty());
    EXPECT_TRUE(noTemporaryFolderLeft());
}

TEST_F(CloudflareSetupMoveTest, AWrongLengthMovesNothingWithoutAKeyToCheck) {
    publishLiveApp();
    // The feed now claims 99 bytes for App-2.zip while the host still serves 28.
    put("app/appcast.xml", feedText("", 99));
    auto a = address();
    a.publicKey.reset();
    EXPECT_EQ(failure([&] { move(a); }).payload(),
              "https://dl.example.org/app/App-2.zip is 28 bytes, but the feed says 99, so Quillmark didn't move "
              "anything. Check that file on your current host, then click Try Again.");
    EXPECT_TRUE(cf->bucketNames().empty());
    // With the key, the signature decides and the length is not compared.
    reported.clear();
    // The failed move attached nothing, so the address still leads to the old host and the same
    // app can be planned as a move again. The wrong 99 is still in the feed.
    EXPECT_EQ(move(address()).outcome, Outcome::moved({4, 0}));
}

// The plan is made while all four files exist, and two are removed before the run. The outcome is
// therefore two moved, the feed and App-2.zip, and two missing, App-1.zip and the notes. A missing
// feed is different: it ends the move with an error.
TEST_F(CloudflareSetupMoveTest, MissingFilesAreCountedAndTheFeedMustBeThere) {
    publishLiveApp();
    const auto s = setup();
    const auto plan = s.plan(address(), account, {});
    fs::remove(oldHost / "app" / "App-1.zip");
    fs::remove(oldHost / "app" / "notes" / "2.html");
    const auto result = inVirtualTime([&] { return s.run(plan, address(), zones(), "App", account, {}, {}); });
    EXPECT_EQ(result.outcome, Outcome::moved({2, 2}));
    EXPECT_FALSE(fs::exists(root / "dl-example-org" / "app" / "App-1.zip"));

    // The fresh look at the feeds is used; when it finds nothing, the planned files are.
    const auto files = std::get<CloudflareMovePlan>(plan.value).files;
    const fs::path target = folder.path() / "download";
    fs::create_directories(target);
    fs::remove(root / "dl-example-org" / ".domain-dl.example.org"); // the old host serves the address again
    // With the feed gone, its 404 must stop the download. Calling downloadMoveFiles directly with
    // the planned list skips the fresh look at the feeds that a run takes.
    fs::remove(oldHost / "app" / "appcast.xml");
    EXPECT_EQ(failure([&] { s.downloadMoveFiles(files, address().publicKey, target, {}); }),
              CloudflareError::blocked("https://dl.example.org/app/appcast.xml answered 404. Nothing was moved yet. "
                                       "Click Try Again."));
}

// The files are published, but then the old host is taken off the network. For a live app that has
// to be an error: treating it as "nothing published" would lead to a plan for an empty bucket.
TEST_F(CloudflareSetupMoveTest, AnUnreachableFeedStopsPlanningAndChangesNothing) {
    publishLiveApp();
    edit([](auto& w) { w.elsewhere.reset(); });
    const auto error = failure([&] { setup().plan(address(), account, {}); });
    // The start and the end are compared separately because the reason between them comes from the
    // failed request.
    EXPECT_TRUE(
        error.payload().starts_with("Quillmark couldn't read the feed at https://dl.example.org/app/appcast.xml: "));
    EXPECT_TRUE(error.payload().ends_with(". Nothing was changed. Check your connection, then click Try Again."));
    EXPECT_TRUE(cf->bucketNames().empty());
}

TEST_F(CloudflareSetupMoveTest, AnArchiveAlreadyInTheBucket) {
    publishLiveApp();
    // An earlier, interrupted move left an identical archive: it is not sent again, and still counts.
    cf->makeBucket("dl-example-org", account, {});
    // A bucket's contents are plain files under root, so the leftover of an earlier move can be
    // written there directly.
    fs::create_directories(root / "dl-example-org" / "app");
    files::writeAtomically(root / "dl-example-org" / "app" / "App-1.zip", "archive one");
    EXPECT_EQ(move(address()).outcome, Outcome::moved({4, 0}));

    // Other contents under the same name: never replaced.
    fs::remove(root / "dl-example-org" / ".domain-dl.example.org");
    // Without the marker the old host answers again and the next plan is a move. Had it stayed,
    // planning would answer "use" and the upload would not be reached.
    files::writeAtomically(root / "dl-example-org" / "app" / "App-1.zip", "something else");
    // The first move rightly kept its key, so the test compares counts instead of expecting no
    // keys.
    const std::size_t keysBefore = cf->keyIDs().size();
    const auto error = failure([&] { move(address()); });
    EXPECT_TRUE(error.payload().starts_with("Copying to the bucket stopped: ")) << error.what();
    EXPECT_NE(error.payload().find("Quillmark never replaces a release's archive."), std::string::npos) << error.what();
    EXPECT_TRUE(error.payload().ends_with(" Your current host still serves dl.example.org. Click Try Again."));
    EXPECT_EQ(cf->keyIDs().size(), keysBefore); // the new key was deleted
    EXPECT_EQ(files::read(root / "dl-example-org" / "app" / "App-1.zip"), "something else");
    EXPECT_TRUE(noTemporaryFolderLeft());
}

// The zone turns inactive after planning. The zones() map still holds the active copy, so the run
// gets as far as the attach, where the account refuses with a 400. The uploaded files stay for the
// next try, but the key goes.
TEST_F(CloudflareSetupMoveTest, AFailedAttachNamesTheHostAndDeletesTheKey) {
    publishLiveApp();
    const auto s = setup();
    const auto plan = s.plan(address(), account, {});
    CloudflareZone inactive = zone;
    inactive.isActive = false;
    edit([&](auto& w) { w.zones = {inactive}; });
    const auto error =
        failure([&] { inVirtualTime([&] { return s.run(plan, address(), zones(), "App", account, {}, {}); }); });
    EXPECT_EQ(error,
              CloudflareError::blocked(
                  "Cloudflare didn't attach dl.example.org to dl-example-org: Cloudflare answered 400: The "
                  "specified zone id is not valid. The files are in the bucket already. If dl.example.org has "
                  "a DNS record in Cloudflare, delete it there (the address doesn't answer until it's attached), "
                  "then click Try Again."));
    EXPECT_TRUE(cf->keyIDs().empty());
    EXPECT_TRUE(fs::exists(root / "dl-example-org" / "app" / "appcast.xml"));
    EXPECT_TRUE(noTemporaryFolderLeft());
    // Here the host has no entry in the map, which gives the sentence about adding the domain
    // instead of Cloudflare's own answer.
    EXPECT_EQ(
        failure([&] { s.run(plan, address(), {}, "App", account, {}, {}); }).payload(),
        "dl.example.org isn't in this Cloudflare account yet. Add its domain to Cloudflare, then click Try Again.");
}

TEST_F(CloudflareSetupMoveTest, WithTwoHostsTheSentenceNamesTheOneThatFailed) {
    // Both hosts serve the same old folder, so one put() makes a file reachable under either name.
    edit([&](auto& w) { (*w.elsewhere)["files.example.org"] = oldHost.string(); });
    put("app/App-1.zip", "archive one");
    put("app/appcast.xml", R"(<?xml version="1.0"?><rss version="2.0"><channel><item><title>1</title>
<enclosure url="https://files.example.org/app/App-1.zip" length="11"/></item></channel></rss>)");
    auto a = address();
    // The feed stays on dl.example.org while downloads come from files.example.org, which gives
    // the run two hosts to attach.
    a.location.downloadPrefix = *Url::parse("https://files.example.org/app/");
    const auto s = setup();
    const auto plan = s.plan(a, account, {});
    ASSERT_EQ(std::get<CloudflareMovePlan>(plan.value).files.size(), 2u);
    // The second host's zone isn't one the account knows, so only its attach fails.
    const CloudflareSetup::Zones zones{{"dl.example.org", zone},
                                       {"files.example.org", {"zone-gone", "files.example.org", true, {}, {}}}};
    const auto error = failure([&] { inVirtualTime([&] { return s.run(plan, a, zones, "App", account, {}, {}); }); });
    EXPECT_TRUE(error.payload().starts_with("Cloudflare didn't attach files.example.org to dl-example-org: "))
        << error.what();
    EXPECT_NE(error.payload().find(". If files.example.org has a DNS record"), std::string::npos);
    // The first host was attached before the second failed, and it stays attached.
    EXPECT_EQ(cf->domainNames("dl-example-org"), std::vector<std::string>{"dl.example.org"});
}

// A successful attach is not enough for addressAnswered: the address must return the feed that was
// just copied. The other bucket's "the old feed" differs from it, so the wait runs out, yet the
// move itself still counts as done.
TEST_F(CloudflareSetupMoveTest, TheOldHostStillAnsweringIsNotTheBucketAnswering) {
    publishLiveApp();
    // A bucket that sorts first and carries the marker too keeps serving an old feed at the address.
    cf->makeBucket("aaa-old", account, {});
    fs::create_directories(root / "aaa-old" / "app");
    files::writeAtomically(root / "aaa-old" / "app" / "appcast.xml", "the old feed");
    const auto s = setup();
    const auto plan = s.plan(address(), account, {});
    const auto result = inVirtualTime([&] {
        return s.run(plan, address(), zones(), "App", account,
                     [&](S step) {
                         // The rival bucket is attached during the run, because a plan made
                         // afterwards would find the host already served and choose "use". The
                         // upload step is early enough, since the run attaches its own bucket
                         // later.
                         if (step == S::upload)
                             cf->attachDomain("dl.example.org", "zone-1", "aaa-old", account, {});
                     },
                     {});
    });
    EXPECT_FALSE(result.addressAnswered);
    EXPECT_EQ(result.outcome.kind, Outcome::Case::moved);
}

// The stop arrives when the domain step is reported, after the key was made and the files were
// uploaded. Deleting the key must therefore still work once a stop has been requested.
TEST_F(CloudflareSetupMoveTest, CancellingAfterTheUploadLeavesNoKeyAndNoFolder) {
    publishLiveApp();
    std::stop_source source;
    auto s = setup();
    const auto plan = s.plan(address(), account, {});
    const auto error = failure([&] {
        inVirtualTime([&] {
            return s.run(
                plan, address(), zones(), "App", account,
                [&](S step) {
                    if (step == S::domain)
                        source.request_stop();
                },
                source.get_token());
        });
    });
    EXPECT_EQ(error, CloudflareError::signInCancelled());
    EXPECT_TRUE(cf->keyIDs().empty());
    EXPECT_TRUE(noTemporaryFolderLeft());
    EXPECT_TRUE(fs::exists(root / "dl-example-org" / "app" / "App-2.zip")); // uploaded files stay
}

// Each local name is the file's position in the list, a hyphen and the last part of its address.
// Without the number the two appcast.xml files would overwrite each other. The third address hides
// slashes as %2F; it yields no file and is counted as missing.
TEST_F(CloudflareSetupMoveTest, LocalNamesAreNumberedAndStayInTheirFolder) {
    put("app/a/appcast.xml", "x");
    put("app/b/appcast.xml", "yy");
    put("app/weird", "z");
    const fs::path target = folder.path() / "download";
    fs::create_directories(target);
    using K = UploadFile::Kind;
    // The kind is latest, with neither length nor signature, so no content check gets in the way
    // and a file that isn't there is counted instead of ending the download.
    const std::vector<CloudflareMoveFile> files{
        {*Url::parse("https://dl.example.org/app/a/appcast.xml"), K::latest, std::nullopt, std::nullopt},
        {*Url::parse("https://dl.example.org/app/b/appcast.xml"), K::latest, std::nullopt, std::nullopt},
        {*Url::parse("https://dl.example.org/app/..%2F..%2Fescape"), K::latest, std::nullopt, std::nullopt},
    };
    const auto got = setup().downloadMoveFiles(files, std::nullopt, target, {});
    ASSERT_EQ(got.files.size(), 2u);
    EXPECT_EQ(got.files[0].local, target / "0-appcast.xml");
    EXPECT_EQ(got.files[1].local, target / "1-appcast.xml");
    EXPECT_EQ(got.missing, 1);
    EXPECT_FALSE(fs::exists(folder.path() / "escape"));
}

} // namespace
} // namespace qm
