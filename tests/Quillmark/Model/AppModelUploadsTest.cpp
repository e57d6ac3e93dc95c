/*
 * Drives the model's uploads against simulated R2 and FTP hosts and checks what is left behind:
 * the entry the upload screen reads, the result of the live check, the puts that reached the
 * bucket and the notifications posted. A test stages a release, starts an upload through
 * uploadRelease, upload or uploadAutomatically, and then runs the harness's queue until the task
 * ends. Where an upload has to wait, the test moves a simulated clock forward, and a gate in the
 * R2 client holds one put so that a second upload can meet the first halfway. The last test swaps
 * in clients that connect to a closed loopback port, to see real connection failures turned into
 * problem cards.
 */
#include "Quillmark/Model/FeedDestination.hpp"
#include "Quillmark/Model/UploadFixtures.hpp"
#include "Quillmark/Model/UploadProblems.hpp"

#include "Hosting/LiveR2Client.hpp"

#include <gtest/gtest.h>

#include <set>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <tuple>
#include <unistd.h>

namespace qm::testing {
namespace {

using Kind = HostUploadState::FileStatus::Kind;

// Gives each test a world of its own, so projects, bucket contents, saved secrets and
// notifications don't carry over from one test to the next.
class AppModelUploadsTest : public ::testing::Test {
protected:
    UploadWorld w;
    // A reference into w, so w has to stay declared above it: members are initialised in the order
    // they are declared.
    ModelHarness& h = w.h;

    /// Starts an operation of the model as a task of its own; the flag turns true when it has ended.
    template <class T> std::shared_ptr<std::optional<TaskOutcome<T>>> start(Task<T> task) {
        // Shared between the caller and the callback, so the outcome still has somewhere to go if
        // the test lets go of its pointer first. The optional is empty while the task runs.
        auto outcome = std::make_shared<std::optional<TaskOutcome<T>>>();
        // What spawn returns is dropped on purpose: the end of the task is told through the
        // callback alone. Nothing more happens until the test runs the queue.
        std::ignore =
            spawn<T>(h.queue, std::move(task), [outcome](TaskOutcome<T> done) { outcome->emplace(std::move(done)); });
        return outcome;
    }
};

TEST_F(AppModelUploadsTest, FilesGoUpArchiveThenLatestThenFeedAndTheReleaseIsLive) {
    const Project project = w.addProject("Sample");
    const Release release = w.stageRelease(project, "1.2", "12");

    // Every state the upload screen could draw, in order.
    std::vector<HostUploadState> seen;
    // Started rather than run to its end, so that the states in between can be collected while the
    // queue runs.
    auto done = start(h->uploadRelease(project.id, release.id, false));
    h.runUntil([&] {
        // A state is kept when it differs from the last one kept, so the list holds no two equal
        // neighbours. The test for empty comes first because back() on an empty vector is
        // undefined.
        if (auto now = w.entry(release.id); now && (seen.empty() || seen.back() != *now))
            seen.push_back(*now);
        return done->has_value();
    });

    ASSERT_FALSE(seen.empty());
    const std::vector<std::string> names{"Sample-1.2.zip", "Sample.zip", "appcast.xml"};
    EXPECT_EQ(seen.front(), HostUploadState::starting(names));
    // Each file goes waiting → uploading → uploaded, and no file starts before the one before it is up.
    std::size_t current = 0;
    // The counter is the index of the first file not yet seen as uploaded. With it at 1,
    // Sample-1.2.zip must show uploaded and appcast.xml waiting, while Sample.zip itself may be in
    // any state and isn't tested.
    for (const HostUploadState& state : seen) {
        EXPECT_EQ(state.files, names);
        for (std::size_t i = 0; i < names.size(); ++i) {
            const Kind kind = state.status.at(names[i]).kind;
            if (i < current) {
                EXPECT_EQ(kind, Kind::uploaded) << names[i];
            } else if (i > current) {
                EXPECT_EQ(kind, Kind::waiting) << names[i];
            }
        }
        // Moved on after the checks, so the state that first shows a file as uploaded is still
        // tested with that file as the current one. The size is compared first, which keeps
        // names[3] from being read once all three files are up.
        while (current < names.size() && state.status.at(names[current]).kind == Kind::uploaded)
            ++current;
    }
    EXPECT_TRUE(seen.back().finished);
    EXPECT_FALSE(seen.back().problem);
    // The client's own record of the puts confirms the order the screen showed. With the feed
    // last, the archive it offers is in the bucket before the feed can name it.
    EXPECT_EQ(w.r2->puts(), (std::vector<std::string>{"app/Sample-1.2.zip", "app/Sample.zip", "app/appcast.xml"}));

    // The live check has a state of its own, apart from the upload entry; its good result is also
    // written to the release's record, which the next line reads back.
    EXPECT_EQ(w.check(release.id), UploadCheckState::live());
    EXPECT_EQ(h->release(release.id, project.id)->uploadStatus, UploadStatus::verifiedLive);
    // The upload screen's own upload never tells anyone.
    EXPECT_TRUE(h.notifications->posted().empty());
}

TEST_F(AppModelUploadsTest, ASecondUploadOfTheSameAppWaitsForTheFirstThenChecksItIsStillNeeded) {
    const Project project = w.addProject("Sample");
    const Release first = w.stageRelease(project, "1.0", "10");
    const Release second = w.stageRelease(project, "1.1", "11");

    // Has to be set before the upload starts: the next put then stops at the gate, and the first
    // release stays unfinished until release() is called below.
    w.r2->holdNext = true;
    auto firstDone = start(h->uploadRelease(project.id, first.id, false));
    h.queue.runUntilIdle();
    // The queue was run first so that the upload could get as far as its put; waiting for the gate
    // before that would have nothing to wait for.
    ASSERT_TRUE(w.r2->gate.waitUntilEntered());
    h.queue.runUntilIdle(); // the progress reported before the hold
    ASSERT_TRUE(h->isUploading(project.id));

    // The second release waits; asking for it twice leaves one upload of it to do.
    auto secondDone = start(h->uploadRelease(project.id, second.id, false));
    // Goes in through upload() instead of uploadRelease(), because its bool result is needed
    // further down. The files can be dereferenced directly since the release was staged just
    // above.
    auto secondAgain = start(h->upload(second.id, project, *h->uploadFiles(second, project)));
    h.queue.runUntilIdle();
    // One sleeper for each of the two waiting uploads. Both must be asleep before the clock is
    // moved, or the count of sleeps below would not start from two.
    ASSERT_TRUE(h.clock->waitForSleepers(2));
    // Its files show as queued, so its screen offers no second start.
    const HostUploadState queued =
        HostUploadState::queuedBehindAnother({"Sample-1.1.zip", "Sample.zip", "appcast.xml"});
    EXPECT_EQ(w.entry(second.id), queued);
    EXPECT_TRUE(h->isUploading(project.id));
    // A queued entry doesn't count as running, although the app as a whole is busy with the first
    // release.
    EXPECT_FALSE(queued.isRunning());

    // The same release again while it goes up is refused at once and leaves its entry alone.
    const HostUploadState running = *w.entry(first.id);
    // run() drives the call to its end while the gate is still shut, so the refusal can't have
    // come from waiting for the first upload.
    EXPECT_FALSE(h.run(h->upload(first.id, project, *h->uploadFiles(first, project))));
    EXPECT_EQ(*w.entry(first.id), running);

    // While the first goes up, the waiting uploads look again every quarter second.
    h.clock->advance(std::chrono::milliseconds(250));
    // Counts the sleeps asked for so far: two waiting uploads with one sleep each before the clock
    // moved and one more each after it, so 2 + 2 = 4. Reaching four shows that both looked again
    // and went back to waiting.
    ASSERT_TRUE(w.runAdvancing([&] { return h.clock->requestedDurations().size() >= 4; }));
    EXPECT_EQ(w.entry(second.id), queued);

    w.r2->gate.release();
    // The first upload needs no time to pass once the gate is open, so running the queue is
    // enough. The two waiting ones need the clock moved as well, hence runAdvancing below.
    ASSERT_TRUE(h.runUntil([&] { return firstDone->has_value(); }));
    EXPECT_TRUE(w.entry(first.id)->finished);

    ASSERT_TRUE(w.runAdvancing([&] { return secondDone->has_value() && secondAgain->has_value(); }));
    EXPECT_TRUE(w.entry(second.id)->finished);
    EXPECT_EQ(w.check(second.id), UploadCheckState::live());
    // The outer value() opens the optional, the inner one the task's outcome. This call reports
    // success even if the other waiting upload did the work, since its release is up either way.
    EXPECT_TRUE(secondAgain->value().value());
    const auto puts = w.r2->puts();
    // The versioned archive is the file to count because its name belongs to this release alone;
    // Sample.zip and appcast.xml are put by the first release too.
    EXPECT_EQ(std::count(puts.begin(), puts.end(), "app/Sample-1.1.zip"), 1);
    const auto durations = h.clock->requestedDurations();
    // No other length of sleep was asked for, so the quarter-second wait was the sole use of the
    // clock in this test.
    EXPECT_TRUE(
        std::all_of(durations.begin(), durations.end(), [](auto d) { return d == std::chrono::milliseconds(250); }));
}

TEST_F(AppModelUploadsTest, AnUploadThatWaitedForAReleaseThatWasCancelledMeanwhileDoesNothing) {
    const Project project = w.addProject("Sample");
    const Release first = w.stageRelease(project, "1.0", "10");
    const Release second = w.stageRelease(project, "1.1", "11");

    // As in the test before, the gate keeps the first upload open long enough for the second to
    // queue behind it.
    w.r2->holdNext = true;
    auto firstDone = start(h->uploadRelease(project.id, first.id, false));
    h.queue.runUntilIdle();
    ASSERT_TRUE(w.r2->gate.waitUntilEntered());
    h.queue.runUntilIdle(); // the progress reported before the hold
    auto secondDone = start(h->uploadRelease(project.id, second.id, false));
    h.queue.runUntilIdle();
    ASSERT_TRUE(h.clock->waitForSleepers(1));
    // The second upload must already be queued when its record disappears. Otherwise the test
    // would cover a release that was missing from the start, not one that went away during the
    // wait.
    ASSERT_TRUE(w.entry(second.id) && w.entry(second.id)->queued);

    // Cancelled: its record gone from the store and from the history.
    std::filesystem::remove_all(h.store().releaseFolder(project.id, second.build));
    // The history goes as well as the folder, so neither the stored record nor the one in memory
    // can still vouch for the release when the waiting upload wakes.
    h->histories.mutate([&](auto& all) {
        std::erase_if(all[project.id].releases, [&](const Release& r) { return r.id == second.id; });
    });
    w.r2->gate.release();
    ASSERT_TRUE(w.runAdvancing([&] { return firstDone->has_value() && secondDone->has_value(); }));
    // The queued entry is taken away rather than turned into a problem, so nothing is left on
    // screen for a release that no longer exists.
    EXPECT_FALSE(w.entry(second.id));
    const auto puts = w.r2->puts();
    EXPECT_EQ(std::count(puts.begin(), puts.end(), "app/Sample-1.1.zip"), 0);
}

TEST_F(AppModelUploadsTest, TwoAppsSharingAFeedAreRefused) {
    const Project project = w.addProject("Sample");
    const Release release = w.stageRelease(project, "1.0", "10");
    // Another domain, the same object in the same bucket.
    Project other = w.addProject("Other App", "https://cdn.example.org/app/");

    EXPECT_FALSE(h.run(h->upload(release.id, project, *h->uploadFiles(release, project))));
    // Built from the starting state plus the problem, so comparing whole states also proves that
    // no file left the waiting state before the refusal.
    HostUploadState expected = HostUploadState::starting({"Sample-1.0.zip", "Sample.zip", "appcast.xml"});
    expected.problem = sharedFeedProblem("Other App");
    EXPECT_EQ(w.entry(release.id), expected);
    EXPECT_EQ(w.entry(release.id)->problem->title, "Other App's feed goes to the same place");
    EXPECT_TRUE(w.r2->puts().empty());
    EXPECT_FALSE(h->isUploading(project.id)); // a failed entry never holds the lock

    // Caught by hand because the wording is checked too. FAIL() returns from the test, so a call
    // that doesn't throw can't slip past the comparison.
    try {
        h->checkFeedNotShared(project.id, destinationKeys(project));
        FAIL() << "the feed is shared";
    } catch (const ReleaseLock& lock) {
        EXPECT_STREQ(lock.what(), "Other App's feed goes to the same place. Two apps can't share a feed, or each "
                                  "release would replace the other's: choose another folder.");
    }
    // Asked from the other side, the answer is the first project: the clash is found whichever of
    // the two apps is uploading.
    EXPECT_EQ(h->projectSharingFeed(other.id, destinationKeys(other))->id, project.id);
    // A key that no other project writes to passes, so it is the shared place that counts and not
    // merely having a second app.
    EXPECT_NO_THROW(h->checkFeedNotShared(project.id, {"https://elsewhere.example.com/appcast.xml"}));
}

TEST_F(AppModelUploadsTest, AnArchiveOnTheHostWithOtherContentsIsNeverReplaced) {
    const Project project = w.addProject("Sample");
    const Release release = w.stageRelease(project, "1.0", "10");
    // An ofstream creates the file but not its folder, so the folder has to be there first.
    std::filesystem::create_directories(w.bucketFile("app"));
    std::ofstream(w.bucketFile("app/Sample-1.0.zip")) << "someone else's archive";

    EXPECT_FALSE(h.run(h->upload(release.id, project, *h->uploadFiles(release, project))));
    const auto state = *w.entry(release.id);
    ASSERT_TRUE(state.problem);
    EXPECT_EQ(state.problem->title, "Sample-1.0.zip is already in your bucket, and it's a different file");
    EXPECT_EQ(state.problem->kind, Problem::Kind::uploadFailed);
    // The archive comes first, so its refusal ends the upload before the other two files start,
    // and the old feed would not be replaced by one offering a different archive.
    EXPECT_EQ(state.status.at("Sample.zip").kind, Kind::waiting);
    EXPECT_EQ(state.status.at("appcast.xml").kind, Kind::waiting);
    EXPECT_TRUE(w.r2->puts().empty());
    // Reads the bytes back, since an empty list of puts alone wouldn't show a change made in some
    // other way.
    EXPECT_EQ(files::read(w.bucketFile("app/Sample-1.0.zip")), "someone else's archive");

    // The same archive already there counts as there; the rest goes up.
    std::filesystem::copy_file(*release.stagedFolder + "/Sample-1.0.zip", w.bucketFile("app/Sample-1.0.zip"),
                               std::filesystem::copy_options::overwrite_existing);
    // The entry with the problem from the first try doesn't stand in the way: the same call works
    // once the bucket holds the right archive.
    EXPECT_TRUE(h.run(h->upload(release.id, project, *h->uploadFiles(release, project))));
    // Equal contents give alreadyThere instead of uploaded, and the upload goes on to the next
    // file.
    EXPECT_EQ(w.entry(release.id)->status.at("Sample-1.0.zip").kind, Kind::alreadyThere);
    EXPECT_EQ(w.entry(release.id)->status.at("appcast.xml").kind, Kind::uploaded);
}

TEST_F(AppModelUploadsTest, NothingHappensWithoutAHostOrWithoutFilesToUpload) {
    Project project = w.addProject("Sample");
    const Release release = w.stageRelease(project, "1.0", "10");

    // Without a staged folder, or without an upload location, there are no files.
    Release unstaged = release;
    // Only this copy is changed; the recorded release keeps its folder and is used again below.
    unstaged.stagedFolder.reset();
    EXPECT_FALSE(h->uploadFiles(unstaged, project));
    Project nowhere = project;
    nowhere.uploadFolder.reset();
    EXPECT_FALSE(h->uploadFiles(release, nowhere));

    // A project without R2 or FTP settings uploads nothing and changes nothing.
    project.r2.reset();
    // uploadRelease is given an id and finds the project in this list, so a changed local copy has
    // no effect on it until it is set here.
    h->projects.set({project});
    h.run(h->uploadRelease(project.id, release.id, true));
    // No entry at all, not even one with a problem: a project without a host has nothing to show.
    EXPECT_TRUE(h->hostUploads.get().empty());
    EXPECT_FALSE(h.run(h->upload(release.id, project, *h->uploadFiles(release, project))));

    // A host without an upload location fails with the error carrying the first file's address, empty for none.
    nowhere.r2 = R2UploadSettings{"0123456789abcdef0123456789abcdef", "releases", "KEYID", false};
    h->projects.set({nowhere});
    // Here a host is set, so the failure does get an entry, unlike the case above that leaves
    // none.
    EXPECT_FALSE(h.run(h->upload(release.id, nowhere, {})));
    EXPECT_EQ(w.entry(release.id)->problem, r2UploadProblem(R2Error::outsideBucket(""), *nowhere.r2));
}

TEST_F(AppModelUploadsTest, ARecordPointingOutsideTheStagingFoldersUploadsNothing) {
    const Project project = w.addProject("Sample");
    const Release staged = w.stageRelease(project, "1.0", "10");
    const std::string root = h.env().pipeline.releasesRoot.string();
    // A history edited or imported from elsewhere can name any folder and any file names.
    struct Case {
        std::optional<std::string> folder;
        std::string archive;
    };
    // Each case breaks the rule differently: an absolute folder elsewhere; a path that begins with
    // the releases root yet climbs out of it, which a plain prefix test would accept; the root
    // itself, which is no release's folder; the harness's root; the right folder with an archive
    // name that climbs out; and a relative folder.
    const std::vector<Case> cases{
        {"/etc", staged.archiveFilename},
        {root + "/../..", staged.archiveFilename},
        {root, staged.archiveFilename},
        {h.root().string(), staged.archiveFilename},
        {*staged.stagedFolder, "../../../../etc/passwd"},
        {"Sample/1.0", staged.archiveFilename},
    };
    for (const Case& c : cases) {
        Release edited = staged;
        // A fresh id for each case, so an entry left by an earlier case can't be taken for this
        // one's refusal.
        edited.id = Uuid::random();
        edited.stagedFolder = c.folder;
        edited.archiveFilename = c.archive;
        // The edited record replaces the whole list, so uploadRelease finds this one by its id and
        // no correctly staged release beside it.
        h->histories.mutate([&](auto& all) { all[project.id].releases = {edited}; });
        // uploadFiles gives no files, just as for a release that was never staged; the problem
        // entry that tells the two apart comes from uploadRelease.
        EXPECT_FALSE(h->uploadFiles(edited, project)) << *c.folder;
        // Asked to notify, so the check for no notifications at the end of the test means
        // something.
        h.run(h->uploadRelease(project.id, edited.id, true));
        const auto refused = w.entry(edited.id);
        ASSERT_TRUE(refused) << *c.folder;
        ASSERT_TRUE(refused->problem) << *c.folder;
        EXPECT_EQ(refused->problem->title, "Quillmark won't upload Sample 1.0 from where its record points");
        EXPECT_EQ(refused->problem->details, "Recorded folder: " + *c.folder);
        EXPECT_EQ(refused->problem->mainAction, Problem::Action::cancelStagedRelease);
        EXPECT_EQ(refused->problem->releaseID, edited.id) << "its Cancel Release acts on this release";
        EXPECT_FALSE(w.check(edited.id)) << *c.folder;
    }

    // A staged feed whose file lies elsewhere is refused the same way, under its key.
    const auto folder = w.feedUpdateFolder(project);
    // The second path begins with the right folder but resolves to its parent, so the place has to
    // be judged after the dots are worked out.
    for (const std::string& file : {std::string("/etc/passwd"), (folder / ".." / "appcast.xml").string()}) {
        // A staged feed has no release of its own, so its entry and its check are kept under the
        // project's id.
        h.run(h->uploadStagedFeed(project.id, StagedFeed{folder.string(), file, std::nullopt, std::nullopt, {}}));
        ASSERT_TRUE(w.entry(project.id) && w.entry(project.id)->problem) << file;
        EXPECT_EQ(w.entry(project.id)->problem->details, "Feed file: " + file);
        EXPECT_FALSE(w.check(project.id)) << file;
    }
    // Checked once after all the cases, since a single put or notification from any of them would
    // remain in these lists.
    EXPECT_TRUE(w.r2->puts().empty());
    EXPECT_TRUE(h.notifications->posted().empty());
}

TEST_F(AppModelUploadsTest, AutomaticUploadsShowTheScreenAndTellOnceThatTheReleaseIsLive) {
    Project project = w.addProject("Sample");
    const Release release = w.stageRelease(project, "1.2", "12");

    // R2 settings decide alone: automatic FTP settings beside manual R2 ones upload nothing.
    project.ftp = FTPUploadSettings{};
    project.ftp->server = "ftp.example.com";
    project.ftp->automatic = true;
    h->projects.set({project});
    h.run(h->uploadAutomatically(release));
    EXPECT_TRUE(h->hostUploads.get().empty());
    // The screen doesn't move either, so an upload that isn't wanted leaves no trace in the
    // window.
    EXPECT_EQ(h->screen(project.id), ProjectScreen::home());

    project.r2->automatic = true;
    h->projects.set({project});
    h.run(h->uploadAutomatically(release));
    // Unlike a plain uploadRelease in the tests above, the automatic one is expected to turn the
    // project to the upload screen of this release.
    EXPECT_EQ(h->screen(project.id), ProjectScreen::upload(release.id));
    // An ASSERT, because the next lines index the first element.
    ASSERT_EQ(h.notifications->posted().size(), 1u);
    EXPECT_EQ(h.notifications->posted()[0].summary, "Sample 1.2 is live");
    EXPECT_EQ(h.notifications->posted()[0].body,
              "Uploaded to Cloudflare and checked. People get it the next time Sample looks for updates.");
    // The key is the release's id followed by "-live". Remembering it is what keeps a later upload
    // of the same release quiet, while another release has a key of its own.
    EXPECT_TRUE(h->notified.get().contains(release.id.text() + "-live"));

    // Verified live now: a second automatic upload of it does nothing; another upload tells no one again.
    h.run(h->uploadAutomatically(release));
    h.run(h->uploadRelease(project.id, release.id, true));
    EXPECT_EQ(h.notifications->posted().size(), 1u);
}

TEST_F(AppModelUploadsTest, TheLiveNotificationHonoursThePreferenceWithoutUsingItUp) {
    const Project project = w.addProject("Sample");
    const Release release = w.stageRelease(project, "1.2", "12");
    h.preferences().setNotifyWhenReady(false);
    // Asked to notify, so it is the preference alone that keeps this upload silent; the live check
    // still runs.
    h.run(h->uploadRelease(project.id, release.id, true));
    EXPECT_EQ(w.check(release.id), UploadCheckState::live());
    EXPECT_TRUE(h.notifications->posted().empty());
    // Nothing is remembered for a notification that wasn't posted. If the key were stored here,
    // the upload after the preference is turned on would stay silent too.
    EXPECT_TRUE(h->notified.get().empty());

    h.preferences().setNotifyWhenReady(true);
    h.run(h->uploadRelease(project.id, release.id, true));
    EXPECT_EQ(h.notifications->posted().size(), 1u);
}

TEST_F(AppModelUploadsTest, FtpHostsNameTheServerInTheNotification) {
    struct Case {
        std::optional<int> port;
        const char* place;
    };
    // Without a port the notification gives the bare server name; with 2121 it gives the name, a
    // colon and the port.
    for (const Case& c : {Case{std::nullopt, "files.example.com"}, Case{2121, "files.example.com:2121"}}) {
        // A world for each case instead of the fixture's, so that each starts with no
        // notifications and one posted means this case's own.
        UploadWorld world;
        Project project = world.addProject("Sample");
        const Release release = world.stageRelease(project, "1.2", "12");
        // R2 settings win when both are present, so they must go before the FTP settings can be
        // used.
        project.r2.reset();
        project.ftp = FTPUploadSettings{};
        project.ftp->server = "files.example.com";
        project.ftp->port = c.port;
        project.ftp->user = "deploy";
        // Matches the path of the address the files are served from; with another folder the live
        // check would look where nothing was uploaded and no notification would follow.
        project.ftp->archiveFolder = "app";
        // The simulated server keeps its files in the bucket folder the simulated web serves the domain from.
        world.h->uploadClients.ftpClient = [&](const FTPUploadSettings&) {
            // A delay of zero lets the transfer finish without the clock being moved, so a plain
            // run() is enough. The world is captured by reference, which holds because the client
            // is used within the same pass of the loop.
            return std::make_shared<SimulatedFTP>(world.cloudflareRoot(), UploadWorld::bucket,
                                                  std::chrono::nanoseconds(0), *world.h.clock);
        };
        world.h->projects.set({project});
        world.h.run(world.h->uploadRelease(project.id, release.id, true));
        ASSERT_EQ(world.h.notifications->posted().size(), 1u) << c.place;
        EXPECT_EQ(world.h.notifications->posted()[0].body,
                  std::string("Uploaded to ") + c.place +
                      " and checked. People get it the next time Sample looks for updates.");
    }
}

TEST_F(AppModelUploadsTest, WhatTheSimulatedFTPServerHoldsIsLiveAtTheAppsAddress) {
    // An app on the simulated FTP server, as App Settings saves it, at an address no Cloudflare bucket serves: the
    // server's web side serves its folder there.
    Project project = w.addProject("Sample", "https://files.example.net/sample/");
    project.r2.reset();
    project.ftp = FTPUploadSettings{};
    project.ftp->server = "ftp.example.net";
    project.ftp->user = "deploy";
    project.ftp->archiveFolder = "public_html/sample";
    h->projects.set({project});
    h.store().saveProject(project);
    const Release release = w.stageRelease(project, "1.2", "12");

    // Before the upload the host answers without the files: the feed isn't there yet.
    auto before = start(h->verifyUpload(project.id, release));
    ASSERT_TRUE(w.runAdvancing([&] { return before->has_value(); }));
    const auto missing = w.check(release.id);
    ASSERT_TRUE(missing && missing->problem);
    // The missing feed is a kind of problem of its own, so a host that answers without the file is
    // told apart from other failures.
    EXPECT_EQ(missing->problem->kind, Problem::Kind::hostMissingFile) << missing->problem->title;
    EXPECT_EQ(missing->problem->title, "appcast.xml isn't on your host yet");

    // Uploaded through the environment's own simulated server, then checked live there.
    auto done = start(h->uploadRelease(project.id, release.id, false));
    // Running the queue and moving the clock together lets the upload and the check after it end
    // even where they sleep.
    ASSERT_TRUE(w.runAdvancing([&] { return done->has_value(); }));
    const auto entry = w.entry(release.id);
    ASSERT_TRUE(entry);
    // The streamed message is evaluated only when the expectation fails, which is when there is a
    // problem to dereference.
    EXPECT_FALSE(entry->problem) << entry->problem->message;
    const auto checked = w.check(release.id);
    ASSERT_TRUE(checked);
    // The problem is tested before its title is read, since a check that isn't live may have no
    // problem to name.
    EXPECT_EQ(checked->kind, UploadCheckState::Kind::live) << (checked->problem ? checked->problem->title : "");
    EXPECT_EQ(h->release(release.id, project.id)->uploadStatus, UploadStatus::verifiedLive);
    // On disk the server's files lie under the simulated root, then the server's name, then the
    // archive folder: ftp.example.net/public_html/sample.
    const auto served = *h.env().simulatedFTPRoot / "ftp.example.net" / "public_html" / "sample";
    for (const std::string& name : {release.archiveFilename, release.latestFilename, std::string("appcast.xml")})
        EXPECT_TRUE(std::filesystem::is_regular_file(served / name)) << name;
}

TEST_F(AppModelUploadsTest, LocksSecretsAndTheCloudflareAddress) {
    Project a = w.addProject("Alpha", "https://dl.example.com/alpha/");
    Project b = w.addProject("Beta", "https://dl.example.com/beta/");
    // Gives the one R2 key two users, Alpha and Beta, so that removing the first must not delete
    // it.
    b.r2->keyID = a.r2->keyID;
    b.ftp = FTPUploadSettings{};
    b.ftp->server = "ftp.example.com";
    b.ftp->user = "deploy";
    Project c = w.addProject("Gamma", "https://dl.example.com/gamma/");
    c.r2.reset();
    c.ftp = b.ftp;
    // The password account depends on the security setting, so Beta and Gamma have two separate
    // passwords despite the same server and user.
    c.ftp->security = FTPUploadSettings::Security::none; // another login: " (plain FTP)"
    h->projects.set({a, b, c});
    h.env().r2Secrets->save("r2-secret-value-1", a.r2->keyID);
    h.env().ftpPasswords->save("ftp-password-1", b.ftp->passwordAccount());
    h.env().ftpPasswords->save("ftp-password-2", c.ftp->passwordAccount());

    // Removing one of two users of a key keeps it; removing the second deletes it.
    h->projects.set({b, c});
    h->forgetUnusedSecrets(a);
    EXPECT_TRUE(h.env().r2Secrets->exists(a.r2->keyID));
    h->projects.set({c});
    // Beta was the last user of the R2 key and of its own FTP login, so both go. Gamma's login
    // differs in its security setting and stays.
    h->forgetUnusedSecrets(b);
    EXPECT_FALSE(h.env().r2Secrets->exists(a.r2->keyID));
    EXPECT_FALSE(h.env().ftpPasswords->exists(b.ftp->passwordAccount()));
    EXPECT_TRUE(h.env().ftpPasswords->exists(c.ftp->passwordAccount()));

    // Running uploads under the project's own id or its releases' ids hold the lock; others and ended ones don't.
    h->projects.set({a});
    const Release release = w.stageRelease(a, "1.0", "10");
    const auto running = HostUploadState::starting({"x"});
    HostUploadState failed = running;
    // emplace() makes an empty problem and the title is set on it; having a problem at all is what
    // ends the upload for the lock.
    failed.problem.emplace().title = "failed";
    // The third case is a running upload under an id that is neither the project's nor a
    // release's, so it belongs to some other app. The fourth has the right id but has failed.
    for (const auto& [key, state, locked] :
         std::vector<std::tuple<Uuid, HostUploadState, bool>>{{a.id, running, true},
                                                              {release.id, running, true},
                                                              {Uuid::random(), running, false},
                                                              {release.id, failed, false}}) {
        // Replaces the whole map, so the entry under test is the only one that can hold the lock.
        h->hostUploads.set({{key, state}});
        EXPECT_EQ(h->isUploading(a.id), locked);
    }
}

TEST_F(AppModelUploadsTest, CloudflareAddressListsTheFeedsAndLatestCopiesOnItsHosts) {
    Project project = w.addProject("Sample");
    project.sparkle = SparkleBinding{"account", "cHVibGlj", ""};
    Track beta;
    beta.id = Uuid::random();
    // On the same host as the app's main address but in another folder, so this feed belongs in
    // the list below; the track after it is on a different host and must be left out.
    beta.destination = TrackDestination::separateFeed("https://dl.example.com/beta/");
    Track elsewhere;
    elsewhere.id = Uuid::random();
    elsewhere.destination = TrackDestination::separateFeed("https://other.example.net/x/");
    project.tracks = {beta, elsewhere};
    h->projects.set({project});
    w.stageRelease(project, "1.0", "10");
    w.stageRelease(project, "1.1", "11");
    Release onBeta = w.stageRelease(project, "1.2b", "12");
    // stageRelease gave back a value, so these edits stay local until the record is put into the
    // history below.
    onBeta.separateFeedURL = "https://dl.example.com/beta/appcast.xml";
    onBeta.latestFilename = "Sample-beta.zip";
    // Leaves one record on the beta feed with a latest copy of its own, and the other two on the
    // main feed sharing Sample.zip.
    h->histories.mutate([&](auto& all) { all[project.id].releases.front() = onBeta; });

    const auto address = h->cloudflareAppAddress(project);
    ASSERT_TRUE(address);
    EXPECT_EQ(address->location, *project.uploadLocation());
    EXPECT_FALSE(address->live);
    EXPECT_EQ(address->publicKey, "cHVibGlj");
    std::vector<std::string> feeds, extras;
    for (const auto& u : address->feeds)
        feeds.push_back(u.text());
    for (const auto& u : address->extras)
        extras.push_back(u.text());
    // The main feed and the beta feed are listed; the one on other.example.net is missing because
    // this address doesn't serve that host.
    EXPECT_EQ(feeds, (std::vector<std::string>{"https://dl.example.com/app/appcast.xml",
                                               "https://dl.example.com/beta/appcast.xml"}));
    // Two releases share Sample.zip, yet it is listed once. Each latest copy takes the folder of
    // the feed its release belongs to, which is why Sample-beta.zip lies under beta.
    EXPECT_EQ(extras, (std::vector<std::string>{"https://dl.example.com/beta/Sample-beta.zip",
                                                "https://dl.example.com/app/Sample.zip"}));

    // Pinned by the first release recorded, before anyone can have a copy: the key is the pinned one, and the
    // address isn't live yet.
    project.pinned = PinnedIdentity{"com.example.Sample", "cGlubmVk", "https://dl.example.com/app/appcast.xml"};
    EXPECT_FALSE(h->cloudflareAppAddress(project)->live);
    // The pinned key takes the place of the one in the Sparkle binding. The project is passed in
    // as it stands, so the local change counts without being set in the model.
    EXPECT_EQ(h->cloudflareAppAddress(project)->publicKey, "cGlubmVk");

    // Live once copies that read one of its feeds can exist: a release of such a feed proved live, or releases
    // imported from the feed served there.
    const FeedHistory recorded = h->history(project.id);
    ImportedFeed imported;
    // The host is in capitals on purpose: host names don't depend on case, so this must still
    // match dl.example.com.
    imported.sourceURL = "https://DL.example.com/app/appcast.xml";
    // One item with no details is enough, as what matters is whether the imported feed offered any
    // release at all.
    imported.items.push_back(ImportedItem{});
    struct Case {
        const char* what;
        std::function<void(FeedHistory&)> change;
        bool live;
    };
    const auto releaseOnFeed = [](std::optional<std::string> feed) {
        // Captured by value, because the returned function is called after the outer one has ended
        // and its parameter is gone.
        return [feed](FeedHistory& history) {
            // No feed address of its own means the release belongs to the main feed, which is how
            // the first case is made.
            history.releases.back().separateFeedURL = feed;
            history.releases.back().uploadStatus = UploadStatus::verifiedLive;
        };
    };
    for (const Case& c : std::vector<Case>{
             {"a release of the main feed proved live", releaseOnFeed(std::nullopt), true},
             {"a release of a feed on the same host proved live", releaseOnFeed("https://dl.example.com/beta/appcast.xml"), true},
             {"a release live on another host", releaseOnFeed("https://other.example.net/x/appcast.xml"), false},
             {"releases imported from the feed", [&](FeedHistory& history) { history.imported = imported; }, true},
             {"an imported feed without releases",
              [&](FeedHistory& history) {
                  history.imported = imported;
                  history.imported->items.clear();
              },
              false},
             {"releases imported from a file",
              [&](FeedHistory& history) {
                  history.imported = imported;
                  // The items are still there but the source is a path on disk, which doesn't show
                  // that anyone reads the feed at the web address.
                  history.imported->sourceURL = "/Users/me/appcast.xml";
              },
              false},
         }) {
        // Starts again from the recorded history, so a release made live in one case can't decide
        // the result of the next.
        FeedHistory changed = recorded;
        c.change(changed);
        h->histories.mutate([&](auto& all) { all[project.id] = changed; });
        EXPECT_EQ(h->cloudflareAppAddress(project)->live, c.live) << c.what;
    }
    h->histories.mutate([&](auto& all) { all[project.id] = recorded; });
    // An upload location on localhost gives no address, the same answer as having no upload
    // location at all.
    project.uploadFolder = "https://localhost/app/";
    EXPECT_FALSE(h->cloudflareAppAddress(project));
    project.uploadFolder.reset();
    EXPECT_FALSE(h->cloudflareAppAddress(project));
}

} // namespace
} // namespace qm::testing

namespace qm::testing {
namespace {

/// A loopback port nothing listens on: bound once by the system's choice, then closed.
int closedLoopbackPort() {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    // Zeroed, so the port is 0, which asks the system to pick a free one when binding.
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    EXPECT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    // Goes in as the size of the buffer and comes back as the size of the address written to it.
    socklen_t length = sizeof address;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
    ::close(fd);
    // Read from the local copy, so the socket can already be closed. The port is stored in network
    // byte order and has to be turned into the host's before it is used as a number.
    return ntohs(address.sin_port);
}

TEST_F(AppModelUploadsTest, AFailedUploadBecomesACardNamingTheHostAndNoSecret) {
    // A text found nowhere else, so finding it in a card can only mean that the secret got there.
    const std::string secret = "r2-secret-never-shown-7";
    const std::string password = "ftp-password-never-shown-7";
    const int port = closedLoopbackPort();

    struct Case {
        std::string name;
        std::function<void(Project&)> host;
        Problem::Severity severity;
        std::string title;
        std::string detailsStart;
    };
    // The cases run in this order on one harness, and what one changes in the environment or the
    // client factories stays for the next unless that one resets it.
    const std::vector<Case> cases{
        {"R2 unreachable",
         [&](Project& p) {
             // Saved so that the client has a real secret to work with; without it the search for
             // the secret in the card would prove nothing.
             h.env().r2Secrets->save(secret, p.r2->keyID);
             h->uploadClients.r2Host = [&](const R2UploadSettings& settings) {
                 // A copy of the environment without the simulated Cloudflare root, so that
                 // makeR2Host builds the live client while the harness keeps its own settings.
                 AppEnvironment unsimulated = h.env();
                 unsimulated.simulatedCloudflareRoot.reset();
                 auto live = std::dynamic_pointer_cast<const LiveR2Client>(makeR2Host(unsimulated, settings));
                 // The factory's client is const, so it is copied to get one whose endpoint can be
                 // changed.
                 auto client = std::make_shared<LiveR2Client>(*live);
                 // Nothing listens on this port, so the connection fails on this machine without
                 // reaching the network.
                 client->endpointOverride = "http://127.0.0.1:" + std::to_string(port);
                 return std::shared_ptr<const R2Host>(client);
             };
         },
         Problem::Severity::warning, "Quillmark couldn't reach Cloudflare",
         "Bucket releases on Cloudflare R2, access key KEYID-Sample\n"},
        {"R2 refusing",
         [&](Project& p) {
             p.r2->bucket = "denied-releases";
             // Takes away the factory from the case before, which would otherwise send this upload
             // to the closed port and give the wrong card.
             h->uploadClients.r2Host = {};
         },
         Problem::Severity::error, "The upload to Cloudflare didn't finish",
         "Bucket denied-releases on Cloudflare R2, access key KEYID-Sample\n"},
        {"FTP without a saved password",
         [&](Project& p) {
             p.r2.reset();
             p.ftp = FTPUploadSettings{};
             p.ftp->server = "127.0.0.1";
             p.ftp->port = port;
             p.ftp->user = "deploy";
             // Turns the simulated server off, so the upload isn't quietly accepted there.
             h.env().simulatedFTPRoot.reset();
         },
         Problem::Severity::error, "The upload to 127.0.0.1:" + std::to_string(port) + " didn't finish",
         "Server 127.0.0.1:" + std::to_string(port) + " (FTPS), user deploy\n"},
        {"FTP unreachable",
         [&](Project& p) {
             p.r2.reset();
             p.ftp = FTPUploadSettings{};
             p.ftp->server = "127.0.0.1";
             p.ftp->port = port;
             p.ftp->user = "deploy";
             // Shows up in the details as "(plain FTP)", where the case above has "(FTPS)".
             p.ftp->security = FTPUploadSettings::Security::none;
             h.env().simulatedFTPRoot.reset();
             // With a password saved, the upload gets as far as connecting: a warning that the
             // server can't be reached, rather than the error for a missing password.
             h.env().ftpPasswords->save(password, p.ftp->passwordAccount());
         },
         Problem::Severity::warning, "Quillmark couldn't reach 127.0.0.1:" + std::to_string(port),
         "Server 127.0.0.1:" + std::to_string(port) + " (plain FTP), user deploy\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Clears the Sample of the case before. It would point to the same feed as the new one,
        // and the upload would be refused for sharing it before it got to the host.
        h->projects.set({});
        Project project = w.addProject("Sample");
        const Release release = w.stageRelease(project, "1.0", "10");
        // Changes the local project, which the model sees only after the set() that follows.
        c.host(project);
        h->projects.set({project});

        h.run(h->uploadRelease(project.id, release.id, true));
        const auto state = w.entry(release.id);
        ASSERT_TRUE(state && state->problem);
        const Problem& problem = *state->problem;
        EXPECT_EQ(problem.severity, c.severity);
        EXPECT_EQ(problem.title, c.title);
        // Only the beginning is fixed; what follows the host line can depend on the error that
        // came back.
        EXPECT_TRUE(problem.details.starts_with(c.detailsStart)) << problem.details;
        EXPECT_EQ(problem.mainAction, Problem::Action::tryAgain);
        // All three texts are searched for both secrets in every case, whichever kind of host
        // failed.
        for (const std::string& text : {problem.title, problem.message, problem.details}) {
            EXPECT_EQ(text.find(secret), std::string::npos) << text;
            EXPECT_EQ(text.find(password), std::string::npos) << text;
        }
        // No live check after a failed upload, and nothing told.
        EXPECT_FALSE(w.check(release.id));
        // The upload was asked to notify, so the empty list shows that a failure keeps it from
        // doing so.
        EXPECT_TRUE(h.notifications->posted().empty());
    }
}

} // namespace
} // namespace qm::testing
