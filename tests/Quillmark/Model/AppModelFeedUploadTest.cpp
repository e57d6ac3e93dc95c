/*
 * Runs uploadStagedFeed, which puts an appcast on the host without an archive, against a bucket
 * whose files the tests read back from disk. The tests stage an appcast by hand, run the upload on
 * the harness's queue, then look at the bucket, the upload entry and the check that may follow.
 * The entry is keyed by the newest release named in the staged feed, or by the project when there
 * is none, so a feed upload and a release's own upload can meet on one key.
 */
#include "Quillmark/Model/UploadFixtures.hpp"

#include <gtest/gtest.h>
#include <tuple>

namespace qm::testing {
namespace {

class AppModelFeedUploadTest : public ::testing::Test {
protected:
    UploadWorld w;
    ModelHarness& h = w.h;

    Project firstProject() { return h->projects.get().front(); }

    // Writes the text as given instead of building it from the history, so a test can upload a
    // feed that doesn't match what is live. It needs a project in the model already:
    // firstProject() calls front(), which is undefined on an empty list.
    StagedFeed stage(const std::string& contents, std::optional<Uuid> newest = std::nullopt,
                     std::optional<std::string> separateFeedURL = std::nullopt) {
        const auto folder = w.feedUpdateFolder(firstProject());
        // The temporary stream closes at the end of this statement, so the text is in the file
        // before the upload reads it.
        std::ofstream(folder / "appcast.xml") << contents;
        return StagedFeed{folder.string(), (folder / "appcast.xml").string(), newest, std::move(separateFeedURL),
                          std::nullopt};
    }
};

TEST_F(AppModelFeedUploadTest, OnlyTheFeedGoesUpUnderItsNewestReleaseOrTheProject) {
    Project project = w.addProject("Sample");
    Track beta;
    beta.id = Uuid::random();
    beta.name = "Beta";
    beta.destination = TrackDestination::separateFeed("https://dl.example.com/beta/");
    project.tracks = {beta};
    h->projects.set({project});
    // The main feed's key has no address; a separate feed's key is the track's folder with
    // appcast.xml added.
    h->feedNeedsUpdate.set(
        {FeedKey{project.id, std::nullopt}, FeedKey{project.id, "https://dl.example.com/beta/appcast.xml"}});

    // No release listed: the project's id is the key.
    h.run(h->uploadStagedFeed(project.id, stage("<rss>main</rss>")));
    EXPECT_EQ(files::read(w.bucketFile("app/appcast.xml")), "<rss>main</rss>");
    EXPECT_EQ(w.entry(project.id)->files, std::vector<std::string>{"appcast.xml"});
    EXPECT_TRUE(w.entry(project.id)->finished);
    // The exact list shows that one feed upload makes one put, with no archive alongside.
    EXPECT_EQ(w.r2->puts(), std::vector<std::string>{"app/appcast.xml"});

    // A track's separate feed goes to its own address, under the release it lists first.
    const Uuid newest = Uuid::random();
    h.run(h->uploadStagedFeed(project.id, stage("<rss>beta</rss>", newest, "https://dl.example.com/beta/appcast.xml")));
    // The path in the separate address decides the place in the bucket, beta/appcast.xml, so the
    // main feed under app/ keeps its text.
    EXPECT_EQ(files::read(w.bucketFile("beta/appcast.xml")), "<rss>beta</rss>");
    EXPECT_TRUE(w.entry(newest)->finished);
    EXPECT_EQ(files::read(w.bucketFile("app/appcast.xml")), "<rss>main</rss>");
}

TEST_F(AppModelFeedUploadTest, NothingGoesUpForAGoneProjectOrOneWithoutAnAddress) {
    Project project = w.addProject("Sample");
    const StagedFeed staged = stage("<rss/>");
    h.run(h->uploadStagedFeed(Uuid::random(), staged));
    project.uploadFolder.reset();
    // The project here is a copy, so clearing its upload folder reaches the model through this
    // set.
    h->projects.set({project});
    h.run(h->uploadStagedFeed(project.id, staged));
    EXPECT_TRUE(h->hostUploads.get().empty());
    EXPECT_TRUE(h->uploadChecks.get().empty());
    EXPECT_TRUE(w.r2->puts().empty());
}

TEST_F(AppModelFeedUploadTest, AFeedSharingARunningReleaseUploadsKeyWaitsItsTurnAndAFailureIsNotChecked) {
    const Project project = w.addProject("Sample");
    const Release release = w.stageRelease(project, "1.0", "10");

    w.r2->holdNext = true;
    auto upload = std::make_shared<std::optional<TaskOutcome<void>>>();
    // Spawned, because h.run would wait for an upload that is held at the gate.
    std::ignore = spawn<void>(h.queue, h->uploadRelease(project.id, release.id, false),
                              [upload](TaskOutcome<void> done) { upload->emplace(std::move(done)); });
    h.queue.runUntilIdle();
    ASSERT_TRUE(w.r2->gate.waitUntilEntered());
    h.queue.runUntilIdle(); // the progress reported before the hold

    // Refused at once: the release's own upload runs under the same key.
    const HostUploadState running = *w.entry(release.id);
    h.run(h->uploadStagedFeed(project.id, stage("<rss>edited</rss>", release.id)));
    // Comparing the whole state shows that the refused call replaced neither the file list nor the
    // progress.
    EXPECT_EQ(*w.entry(release.id), running);

    w.r2->gate.release();
    ASSERT_TRUE(h.runUntil([&] { return upload->has_value(); }));

    // Afterwards it replaces the entry; a feed file that is gone fails, and no check follows.
    StagedFeed missing = stage("", release.id);
    std::filesystem::remove(missing.appcast);
    // The finished release upload leaves a check of its own; without clearing it, the last
    // expectation couldn't tell whether the failed feed upload had started one.
    h->uploadChecks.set({});
    h.run(h->uploadStagedFeed(project.id, missing));
    ASSERT_TRUE(w.entry(release.id)->problem);
    EXPECT_EQ(w.entry(release.id)->files, std::vector<std::string>{"appcast.xml"});
    EXPECT_TRUE(h->uploadChecks.get().empty());
}

TEST_F(AppModelFeedUploadTest, AnUploadedFeedCountsAsLiveOnlyWhenTheHostServesItAndItsNewestArchive) {
    const Project project = w.addProject("Sample");
    const Release release = w.stageRelease(project, "1.0", "10");
    h.run(h->uploadRelease(project.id, release.id, false));
    ASSERT_EQ(w.check(release.id), UploadCheckState::live());
    const FeedKey mainFeed{project.id, std::nullopt};
    // Set once for all the cases: the first two must leave the mark and the last clears it, so the
    // live case has to stay last.
    h->feedNeedsUpdate.set({mainFeed});

    const auto text = [](const Bytes& bytes) { return std::string(bytes.begin(), bytes.end()); };
    const std::string current = text(AppcastWriter::write(h->history(project.id).live(), project.name));
    const auto archive = w.bucketFile("app/" + release.archiveFilename);
    const std::string archiveBytes = files::read(archive);
    struct Case {
        std::string name;
        std::string feed;
        bool archiveServed;
        bool live;
    };
    const std::vector<Case> cases{
        {"a feed that doesn't list the live release", text(AppcastWriter::write(FeedHistory{}, project.name)), true,
         false},
        {"the newest archive gone from the host", current, false, false},
        {"the feed and its archive served", current, true, true},
    };
    for (const Case& c : cases) {
        if (c.archiveServed)
            files::writeAtomically(archive, archiveBytes);
        else
            std::filesystem::remove(archive);
        auto done = std::make_shared<std::optional<TaskOutcome<void>>>();
        std::ignore = spawn<void>(h.queue, h->uploadStagedFeed(project.id, stage(c.feed, release.id)),
                                  [done](TaskOutcome<void> outcome) { done->emplace(std::move(outcome)); });
        // The check waits on the clock before it asks a second time for a feed that looks out of date.
        ASSERT_TRUE(w.runAdvancing([&] { return done->has_value(); })) << c.name;
        // The upload itself finishes in each case; the check is what tells them apart.
        EXPECT_TRUE(w.entry(release.id)->finished) << c.name;
        const auto check = w.check(release.id);
        ASSERT_TRUE(check) << c.name;
        EXPECT_EQ(check->kind, c.live ? UploadCheckState::Kind::live : UploadCheckState::Kind::problem) << c.name;
        EXPECT_EQ(h->feedNeedsUpdate.get().contains(mainFeed), !c.live) << c.name;
    }
}

} // namespace
} // namespace qm::testing
