/*
 * Drives HostUploader against an in-memory destination and checks the order of its work, the
 * events it reports and the point at which it gives up. Each test writes small local files, runs
 * the uploader over them, then reads the fake's call log and hosted files together with the
 * collected events. The uploader first checks every file and its placement, and only then looks up
 * and transfers: archives, then latest copies, then feeds. An archive already on the host is
 * compared and never overwritten, while the other two kinds are simply replaced. The last test
 * covers the digest, content type and cache helpers on their own.
 */
#include "Hosting/HostUploader.hpp"

#include "Platform/Files/Files.hpp"

#include <gtest/gtest.h>

#include <deque>
#include <fstream>
#include <map>
#include <mutex>

namespace qm {
namespace {

// A type of its own lets runFailure catch the destination's errors and nothing else; any other
// exception escapes and fails the test.
class FakeFailure final : public Error {
public:
    using Error::Error;
};

/// Records every call; hosts files in a map keyed by address text.
struct FakeDestination {
    using Failure = FakeFailure;

    // Holds both the log the tests read and the switches they set before a run to steer the fake.
    struct State {
        std::vector<std::string> calls;
        std::map<std::string, HostedFile> hosted;
        std::string refusedHost;
        // Called in the middle of an upload, before the copy is stored, so a test can alter the
        // local file while it is being sent.
        std::function<void(const UploadFile&)> duringUpload;
        // Byte counts passed to the progress callback in this order on each upload, whatever the
        // file's real length.
        std::vector<std::int64_t> progress;
        /// For each archive write in turn: another upload's copy that got there first (kept, and the place
        /// reported taken), or none for a copy that was taken and is gone again by the next look-up.
        std::deque<std::optional<HostedFile>> takenAtWrite;
    };
    // The destination's methods are const, so they record through this pointer. Copies of the fake
    // share one State, which lets the test see what a copy held by the uploader did. Assigning a
    // new FakeDestination starts again with an empty State.
    std::shared_ptr<State> state = std::make_shared<State>();

    void checkPlacement(const UploadFile& file) const {
        // Logged before the refusal is decided, so a refused placement still shows up in calls.
        state->calls.push_back("place " + file.filename());
        if (file.servedAt.host() == state->refusedHost) {
            throw FakeFailure("outside " + file.servedAt.text());
        }
    }
    std::optional<HostedFile> findHostedFile(const UploadFile& file, const FileDigest&, std::stop_token) const {
        // The digest argument is ignored: the fake reports whatever is stored at the address and
        // leaves the judging to the uploader.
        state->calls.push_back("find " + file.filename());
        const auto found = state->hosted.find(file.servedAt.text());
        return found == state->hosted.end() ? std::nullopt : std::optional(found->second);
    }
    UploadOutcome upload(const UploadFile& file, const FileDigest& digest, const UploadProgress& progress,
                         std::stop_token) const {
        state->calls.push_back("upload " + file.filename());
        for (std::int64_t sent : state->progress) {
            progress(sent);
        }
        if (state->duringUpload) {
            state->duringUpload(file);
        }
        // Only archive writes use up the queue, one entry each; once it is empty, archives are
        // stored normally. Latest copies and feeds never report a taken place.
        if (file.kind == UploadFile::Kind::archive && !state->takenAtWrite.empty()) {
            const auto first = state->takenAtWrite.front();
            state->takenAtWrite.pop_front();
            // With no value the map stays as it is, so the next look-up finds nothing and the
            // uploader has reason to write again.
            if (first) {
                state->hosted[file.servedAt.text()] = *first;
            }
            return UploadOutcome::placeTaken;
        }
        // Stores the digest the uploader passed in, without reading the file again. A file
        // rewritten by duringUpload is therefore hosted under its earlier digest.
        state->hosted[file.servedAt.text()] = HostedFile{digest.length, digest.sha256};
        return UploadOutcome::written;
    }
    FakeFailure makeDiffersError(const UploadFile& file) const { return FakeFailure("differs " + file.filename()); }
    FakeFailure makeUnreadableError(const UploadFile& file) const {
        return FakeFailure("unreadable " + file.filename());
    }
    FakeFailure makeChangedError(const UploadFile& file) const { return FakeFailure("changed " + file.filename()); }
};

// Stops the build with a clear message if the fake and the concept HostUploader's destinations
// must meet drift apart.
static_assert(UploadDestination<FakeDestination>);

class HostUploaderTest : public ::testing::Test {
protected:
    TemporaryFolder folder;
    FakeDestination destination;
    // Collects across runs within one test; a test that runs the uploader more than once clears it
    // when it needs the events of one run alone.
    std::vector<UploadEvent> events;

    std::filesystem::path write(const std::string& name, const std::string& contents) {
        const auto path = folder.path() / name;
        std::ofstream(path, std::ios::binary) << contents;
        return path;
    }
    // Without withExpected, the file has no recorded digest, which is how the tests here make
    // their feeds. A second call with the same name overwrites the earlier file on disk. The name
    // goes into the address unescaped, so it must form a valid URL.
    UploadFile file(UploadFile::Kind kind, const std::string& name, const std::string& contents,
                    bool withExpected = true) {
        const auto path = write(name, contents);
        UploadFile result{kind, path, *Url::parse("https://dl.example.com/app/" + name), std::nullopt};
        if (withExpected) {
            result.expected = fileDigest(path);
        }
        return result;
    }
    // Returns the failure's text, or "no failure" when the upload finishes, so table-driven tests
    // can compare either outcome as a string.
    std::string runFailure(const std::vector<UploadFile>& files) {
        try {
            HostUploader<FakeDestination>{destination}.upload(files,
                                                              [&](const UploadEvent& e) { events.push_back(e); });
        } catch (const FakeFailure& failure) {
            return failure.what();
        }
        return "no failure";
    }
    UploadReport run(const std::vector<UploadFile>& files) {
        return HostUploader<FakeDestination>{destination}.upload(files,
                                                                 [&](const UploadEvent& e) { events.push_back(e); });
    }
};

TEST_F(HostUploaderTest, EmptyListTouchesNothing) {
    EXPECT_EQ(run({}), UploadReport{});
    EXPECT_TRUE(events.empty());
    EXPECT_TRUE(destination.state->calls.empty());
}

TEST_F(HostUploaderTest, PlacesEverythingFirstThenUploadsArchiveLatestFeedInOrder) {
    // The feed is listed first on purpose: the uploader has to move it to the end itself.
    const auto feed = file(UploadFile::Kind::feed, "appcast.xml", "<rss/>", false);
    const auto archive = file(UploadFile::Kind::archive, "App-1.zip", "zip one");
    const auto latest = file(UploadFile::Kind::latest, "App-latest.zip", "zip one");
    const auto archive2 = file(UploadFile::Kind::archive, "App-2.zip", "zip two");
    // The archive is 7 bytes long, so 100 overshoots it and has to be reported as 7.
    destination.state->progress = {0, 3, 100};

    const UploadReport report = run({feed, archive, latest, archive2});

    EXPECT_EQ(report.uploaded, (std::vector<std::string>{"App-1.zip", "App-2.zip", "App-latest.zip", "appcast.xml"}));
    // All four placements come before the first look-up, so a misplaced feed can't leave an
    // archive already uploaded. Only archives have a "find"; each is looked up just before its own
    // upload, not all in advance.
    EXPECT_EQ(destination.state->calls,
              (std::vector<std::string>{"place App-1.zip", "place App-2.zip", "place App-latest.zip",
                                        "place appcast.xml", "find App-1.zip", "upload App-1.zip", "find App-2.zip",
                                        "upload App-2.zip", "upload App-latest.zip", "upload appcast.xml"}));
    // Progress past the total is sent as the total; 0 stays 0.
    const std::vector<UploadEvent> first(events.begin(), events.begin() + 5);
    // One 0 of 7 comes from the uploader before the transfer starts; the fake's own reports of 0,
    // 3 and 100 follow as 0, 3 and 7.
    EXPECT_EQ(first, (std::vector<UploadEvent>{
                         UploadEvent::uploading("App-1.zip", 0, 7), UploadEvent::uploading("App-1.zip", 0, 7),
                         UploadEvent::uploading("App-1.zip", 3, 7), UploadEvent::uploading("App-1.zip", 7, 7),
                         UploadEvent::uploaded("App-1.zip")}));
}

// The look-up found nothing, but another upload's copy got there before our write: it is judged as a copy found
// by the look-up is, and never replaced.
TEST_F(HostUploaderTest, AnArchiveWhosePlaceIsTakenAtTheWriteIsJudgedLikeOneFoundThere) {
    const auto archive = file(UploadFile::Kind::archive, "App-1.zip", "zip one");
    const FileDigest local = fileDigest(archive.local);
    struct Case {
        std::string what;
        std::deque<std::optional<HostedFile>> takenAtWrite;
        std::string outcome;
        // Look-ups and writes are counted separately because each retry is a new look-up followed,
        // if nothing is found, by a new write.
        int finds;
        int writes;
    };
    // In the first two rows the second look-up finds the other copy and settles the matter, so
    // there is one write. In the third it finds nothing and the second write succeeds. In the
    // last, three rounds of look-up and write all fail and the uploader gives up. The queue holds
    // just three entries, so a fourth write would have succeeded and exposed a looser limit.
    const std::vector<Case> cases{
        {"the same archive", {HostedFile{7, local.sha256}}, "alreadyThere", 2, 1},
        {"another archive", {HostedFile{7, std::string(64, 'a')}}, "differs App-1.zip", 2, 1},
        {"taken, then gone again", {std::nullopt}, "uploaded", 2, 2},
        {"a place that won't hold still", {std::nullopt, std::nullopt, std::nullopt}, "differs App-1.zip", 3, 3},
    };
    for (const Case& c : cases) {
        // Fresh state for each row; otherwise the calls and hosted copies of the row before would
        // distort the counts.
        destination = FakeDestination{};
        destination.state->takenAtWrite = c.takenAtWrite;
        events.clear();
        const std::string failure = runFailure({archive});
        const auto& calls = destination.state->calls;
        EXPECT_EQ(std::count(calls.begin(), calls.end(), "upload App-1.zip"), c.writes) << c.what;
        EXPECT_EQ(std::count(calls.begin(), calls.end(), "find App-1.zip"), c.finds) << c.what;
        if (c.outcome == "alreadyThere" || c.outcome == "uploaded") {
            EXPECT_EQ(failure, "no failure") << c.what;
            const auto closing =
                c.outcome == "uploaded" ? UploadEvent::uploaded("App-1.zip") : UploadEvent::alreadyThere("App-1.zip");
            EXPECT_EQ(events.back(), closing) << c.what;
        } else {
            EXPECT_EQ(failure, c.outcome) << c.what;
        }
    }
}

TEST_F(HostUploaderTest, ArchiveOnTheHostIsJudgedByDigestElseByLength) {
    struct Case {
        std::string name;
        std::int64_t length;
        std::string sha256; ///< empty: the host keeps no digest
        std::string outcome;
    };
    const FileDigest local = fileDigest(write("probe", "zip one"));
    // A digest, when the host has one, decides alone: length 99 against 7 is still the same
    // archive, and an equal length of 7 doesn't save a different digest. Length is used only when
    // there is no digest.
    const std::vector<Case> cases{
        {"same digest, other length", 99, local.sha256, "alreadyThere"},
        {"other digest", 7, std::string(64, 'a'), "differs App-1.zip"},
        {"no digest, same length", 7, "", "alreadyThere"},
        {"no digest, other length", 8, "", "differs App-1.zip"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        destination = FakeDestination{};
        events.clear();
        const auto archive = file(UploadFile::Kind::archive, "App-1.zip", "zip one");
        // Sent along to show whether the run carries on after the archive is judged or stops
        // before the feed.
        const auto feed = file(UploadFile::Kind::feed, "appcast.xml", "<rss/>", false);
        HostedFile hosted{c.length, std::nullopt};
        if (!c.sha256.empty()) {
            hosted.sha256 = c.sha256;
        }
        destination.state->hosted[archive.servedAt.text()] = hosted;
        if (c.outcome == "alreadyThere") {
            const UploadReport report = run({archive, feed});
            EXPECT_EQ(report.alreadyThere, std::vector<std::string>{"App-1.zip"});
            EXPECT_EQ(report.uploaded, std::vector<std::string>{"appcast.xml"});
            // An archive that is already there gets no uploading event first.
            EXPECT_EQ(events.front(), UploadEvent::alreadyThere("App-1.zip"));
        } else {
            EXPECT_EQ(runFailure({archive, feed}), c.outcome);
            EXPECT_TRUE(events.empty()); // the feed was never touched
        }
    }
}

TEST_F(HostUploaderTest, LatestAndFeedAreReplacedWithoutALookup) {
    const auto latest = file(UploadFile::Kind::latest, "App-latest.zip", "new");
    // An older copy sits at the address, so a look-up would have something to find; the call log
    // shows that none was made.
    destination.state->hosted[latest.servedAt.text()] = HostedFile{3, "old"};
    run({latest});
    EXPECT_EQ(destination.state->calls, (std::vector<std::string>{"place App-latest.zip", "upload App-latest.zip"}));
}

TEST_F(HostUploaderTest, PhaseAFailuresStopBeforeAnyTransfer) {
    auto unreadable = file(UploadFile::Kind::archive, "App-1.zip", "zip one");
    // Only the path is redirected; the recorded digest stays, so the failure comes from reading
    // the file.
    unreadable.local = folder.path() / "missing.zip";
    auto upperCase = file(UploadFile::Kind::archive, "App-2.zip", "zip two");
    // Hex digests are compared without regard to case. This file must pass in all three runs
    // below, or the later files' failures would never be reached.
    for (char& c : upperCase.expected->sha256) {
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    }
    auto otherLength = file(UploadFile::Kind::latest, "App-latest.zip", "zip two");
    // The digest still matches, so this shows that the recorded length is checked too.
    otherLength.expected->length += 1;
    auto outside = file(UploadFile::Kind::feed, "appcast.xml", "<rss/>", false);
    outside.servedAt = *Url::parse("https://elsewhere.example.org/appcast.xml");
    destination.state->refusedHost = "elsewhere.example.org";

    // Both archives keep their given order, so App-2.zip is checked and placed first. App-1.zip
    // then fails on reading, before its own placement is asked for, and the feed's bad address is
    // never reached.
    EXPECT_EQ(runFailure({upperCase, unreadable, outside}), "unreadable App-1.zip");
    EXPECT_EQ(destination.state->calls, std::vector<std::string>{"place App-2.zip"}); // no later placement
    EXPECT_EQ(runFailure({upperCase, otherLength}), "changed App-latest.zip");
    EXPECT_EQ(runFailure({upperCase, outside}), "outside https://elsewhere.example.org/appcast.xml");
    EXPECT_TRUE(events.empty());
    // The log covers all three runs: every call must begin with "place", so nothing was looked up
    // or uploaded.
    for (const auto& call : destination.state->calls) {
        EXPECT_EQ(call.rfind("place", 0), 0u) << call;
    }
}

TEST_F(HostUploaderTest, AFileRewrittenWhileItUploadsIsAChangedFileUnlessItHasNoRecordedDigest) {
    const auto archive = file(UploadFile::Kind::archive, "App-1.zip", "zip one");
    const auto feed = file(UploadFile::Kind::feed, "appcast.xml", "<rss/>", false);
    // Overwrites the local file in place during the transfer, turning the 7 bytes of "zip one"
    // into the 9 of "rewritten".
    destination.state->duringUpload = [&](const UploadFile& f) { write(f.local.filename().string(), "rewritten"); };

    EXPECT_EQ(runFailure({archive}), "changed App-1.zip");
    // The change is noticed only after the destination has reported the write, yet no uploaded
    // event may follow, so the last event is still a progress report.
    EXPECT_EQ(events.back().kind, UploadEvent::Kind::uploading);
    events.clear();
    // The feed is rewritten in the same way, but with no recorded digest to hold it to, the upload
    // counts as done.
    EXPECT_EQ(run({feed}).uploaded, std::vector<std::string>{"appcast.xml"});
}

TEST(FileDigestTest, EmptyFileAndContentTypes) {
    TemporaryFolder folder;
    // Opening and closing the stream creates a file of zero bytes, which has a digest and length
    // 0; a file that doesn't exist throws instead.
    std::ofstream(folder.path() / "empty").close();
    EXPECT_EQ(fileDigest(folder.path() / "empty"),
              (FileDigest{"e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855", 0}));
    EXPECT_THROW(fileDigest(folder.path() / "absent"), FileError);
    // The extension is matched whatever its case, and a name without one falls back to the generic
    // binary type.
    EXPECT_EQ(UploadFile::contentType("App.ZIP"), "application/zip");
    EXPECT_EQ(UploadFile::contentType("App.DMG"), "application/x-apple-diskimage");
    EXPECT_EQ(UploadFile::contentType("appcast.xml"), "application/xml");
    EXPECT_EQ(UploadFile::contentType("README"), "application/octet-stream");
    // An archive never changes under its name, so caches may keep it for 31536000 seconds, which
    // is 365 days. The latest copy is replaced at the same address, so caches must check with the
    // server before reusing it.
    EXPECT_EQ(cacheControl(UploadFile::Kind::archive), "public, max-age=31536000, immutable");
    EXPECT_EQ(cacheControl(UploadFile::Kind::latest), "no-cache");
}

} // namespace
} // namespace qm
