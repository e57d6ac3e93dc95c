/*
 * Checks that the simulated R2 account behaves on disk as callers expect of a bucket. Buckets are
 * folders below the root and objects are files below a bucket, so tests plant objects by writing
 * files and inspect uploads by reading them. The bucket's folder has to exist before an operation
 * on it, or the operation fails as for an unknown bucket. Progress steps wait on a manual clock,
 * which only matters when the step delay isn't zero.
 */
#include "Hosting/SimulatedR2.hpp"
#include "Hosting/R2Error.hpp"
#include "Platform/Files/Files.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <thread>

namespace qm {
namespace {

namespace fs = std::filesystem;

class SimulatedR2Test : public ::testing::Test {
protected:
    TemporaryFolder folder;
    // Shared with the simulated bucket, so advancing it here wakes an upload waiting there.
    std::shared_ptr<ManualClock> clock = std::make_shared<ManualClock>();
    // Declared after the folder and the clock because members are initialised in declaration order
    // and this one uses both.
    SimulatedR2 r2{folder.path() / "root", std::chrono::nanoseconds::zero(), clock};

    // Creates the parent folders first, so it can write keys with slashes such as b/app/a.zip.
    // Serves for upload sources and for objects planted without putObject().
    fs::path write(const fs::path& path, const std::string& contents) {
        fs::create_directories(path.parent_path());
        std::ofstream(path, std::ios::binary) << contents;
        return path;
    }
    // Length and digest are taken from the file just written, so the upload is consistent unless a
    // test changes a field afterwards. The counter keeps the sources of two uploads with the same
    // key apart.
    R2Upload upload(const std::string& key, const std::string& contents) {
        const auto source = write(folder.path() / "source" / std::to_string(counter_++), contents);
        const FileDigest digest = fileDigest(source);
        return {key, source, "application/zip", "no-cache", digest.sha256, digest.length};
    }
    // Turns an expected R2Error into its text for comparison. Other exceptions pass through and
    // fail the test, and an operation that succeeds gives "no failure", which matches none of the
    // expected messages.
    std::string failure(const std::function<void()>& operation) {
        try {
            operation();
        } catch (const R2Error& error) {
            return error.what();
        }
        return "no failure";
    }

private:
    int counter_ = 0;
};

TEST_F(SimulatedR2Test, DeniedAndMissingBuckets) {
    // Only one of the two denied buckets has a folder. Both must give the same refusal, so the
    // name decides before anyone looks whether the bucket exists, and the bare prefix "denied-"
    // already counts.
    fs::create_directories(r2.root / "denied-here");
    std::vector<std::int64_t> progress;
    const auto record = [&](std::int64_t sent) { progress.push_back(sent); };
    for (const std::string bucket : {"denied-here", "denied-"}) {
        const std::string denied = R2Error::accessDenied("This key can't reach " + bucket).what();
        EXPECT_EQ(failure([&] { r2.listObjects(bucket, "", 50, {}); }), denied);
        EXPECT_EQ(failure([&] { r2.headObject(bucket, "k", {}); }), denied);
        EXPECT_EQ(failure([&] { r2.putObject(upload("k", "x"), bucket, record, {}); }), denied);
    }
    EXPECT_EQ(failure([&] { r2.listObjects("absent", "", 50, {}); }),
              "There's no bucket named absent in this account.");
    // A folder with a leading dot isn't a bucket even when it exists, and ".." would otherwise
    // name the folder above the root.
    fs::create_directories(r2.root / ".keys");
    EXPECT_EQ(failure([&] { r2.listObjects(".keys", "", 50, {}); }), "There's no bucket named .keys in this account.");
    EXPECT_EQ(failure([&] { r2.listObjects("..", "", 50, {}); }), "There's no bucket named .. in this account.");
    EXPECT_EQ(failure([&] { r2.putObject(upload("k", "x"), "absent", record, {}); }),
              "There's no bucket named absent in this account.");
    // The recorder was passed to the three refused uploads, so none of them reported progress
    // before failing.
    EXPECT_TRUE(progress.empty());
}

// Like the live client, the simulated bucket loads the key pair before each operation: without a secret nothing is
// listed, read or written, and the failure is the live one's.
TEST_F(SimulatedR2Test, EveryOperationNeedsTheKeyPairWhenGivenOne) {
    // Fails when the key pair is loaded, as a provider does whose secret isn't there.
    struct NoSecret final : R2CredentialProviding {
        R2Credentials loadCredentials() const override { throw R2Error::accessKeyMissing("key-1"); }
    };
    fs::create_directories(r2.root / "b");
    // The object exists, so the failing headObject() below can't be put down to a missing key.
    write(r2.root / "b/kept.zip", "kept");
    const std::string missing = R2Error::accessKeyMissing("key-1").what();
    r2.credentials = std::make_shared<NoSecret>();
    EXPECT_EQ(failure([&] { r2.listObjects("b", "", 50, {}); }), missing);
    EXPECT_EQ(failure([&] { r2.headObject("b", "kept.zip", {}); }), missing);
    EXPECT_EQ(failure([&] { r2.putObject(upload("new.zip", "x"), "b", {}, {}); }), missing);
    EXPECT_FALSE(fs::exists(r2.root / "b/new.zip"));

    // Loading the pair is what counts: a made-up secret is accepted. The list then holds only
    // kept.zip, as the failed upload left nothing.
    r2.credentials = std::make_shared<StaticR2Credentials>(R2Credentials{"key-1", "any secret"});
    EXPECT_EQ(r2.listObjects("b", "", 50, {}).size(), 1u);
    EXPECT_EQ(r2.putObject(upload("new.zip", "x"), "b", {}, {}), R2PutOutcome::written);
}

TEST_F(SimulatedR2Test, UploadsInFourStepsThenServesTheBytes) {
    fs::create_directories(r2.root / "b");
    std::vector<std::int64_t> progress;
    r2.putObject(upload("app/App-1.zip", "abc"), "b", [&](std::int64_t s) { progress.push_back(s); }, {});
    // Rounded down as quarters of 3 bytes: 0, 1, 2, then 3.
    EXPECT_EQ(progress, (std::vector<std::int64_t>{0, 1, 2, 3}));
    const FileDigest digest = fileDigest(r2.root / "b/app/App-1.zip");
    EXPECT_EQ(r2.headObject("b", "app/App-1.zip", {}), (R2ObjectInfo{3, digest.sha256}));
    EXPECT_EQ(r2.headObject("b", "app", {}), std::nullopt); // a folder is no object
    EXPECT_EQ(r2.headObject("b", "app/other.zip", {}), std::nullopt);
    // An existing object is overwritten.
    r2.putObject(upload("app/App-1.zip", "abcd"), "b", {}, {});
    EXPECT_EQ(r2.headObject("b", "app/App-1.zip", {})->length, 4);
}

TEST_F(SimulatedR2Test, StepsWaitOnTheClock) {
    // Same root as r2 but with a delay, so each of the four steps waits 250 ms on the shared
    // clock.
    SimulatedR2 slow{folder.path() / "root", std::chrono::milliseconds(250), clock};
    fs::create_directories(slow.root / "b");
    std::vector<std::int64_t> progress;
    // putObject() blocks until the clock moves, so it runs beside the loop that moves it. The
    // progress list has no lock and is read only after the join.
    std::thread uploading([&] {
        slow.putObject(upload("k", std::string(1000, 'x')), "b", [&](std::int64_t s) { progress.push_back(s); }, {});
    });
    for (int step = 0; step < 4; ++step) {
        // Waits until the upload is asleep; time advanced earlier would not count towards that
        // sleep.
        clock->waitForSleepers(1);
        clock->advance(std::chrono::milliseconds(250));
    }
    uploading.join();
    EXPECT_EQ(progress, (std::vector<std::int64_t>{250, 500, 750, 1000}));
    // One wait for each step and none besides.
    EXPECT_EQ(clock->requestedDurations().size(), 4u);
}

TEST_F(SimulatedR2Test, ADigestMismatchLeavesTheObjectAsItWas) {
    fs::create_directories(r2.root / "b");
    r2.putObject(upload("App.zip", "old"), "b", {}, {});
    // Correct length and contents, but the digest is then replaced by one that doesn't belong to
    // the file.
    R2Upload wrong = upload("App.zip", "new");
    wrong.sha256 = std::string(64, '0');
    std::vector<std::int64_t> progress;
    EXPECT_EQ(failure([&] { r2.putObject(wrong, "b", [&](std::int64_t s) { progress.push_back(s); }, {}); }),
              "Cloudflare answered 400 XAmzContentSHA256Mismatch: The provided 'x-amz-content-sha256' header does not "
              "match what was computed.");
    // The mismatch is found only after all four steps were reported, so full progress doesn't yet
    // mean the object was written.
    EXPECT_EQ(progress.size(), 4u);
    EXPECT_EQ(files::read(r2.root / "b/App.zip"), "old");
    EXPECT_EQ(std::distance(fs::directory_iterator(r2.root / "b"), {}), 1); // no temporary copy left
}

TEST_F(SimulatedR2Test, AConditionalWriteKeepsWhatIsThere) {
    fs::create_directories(r2.root / "b");
    R2Upload first = upload("app/App.zip", "first");
    first.onlyIfAbsent = true;
    EXPECT_EQ(r2.putObject(first, "b", {}, {}), R2PutOutcome::written);
    R2Upload second = upload("app/App.zip", "second");
    second.onlyIfAbsent = true;
    // A taken key is an outcome to return, not an error to throw, so callers have to look at the
    // result.
    EXPECT_EQ(r2.putObject(second, "b", {}, {}), R2PutOutcome::keyTaken);
    EXPECT_EQ(files::read(r2.root / "b/app/App.zip"), "first");
    EXPECT_EQ(std::distance(fs::directory_iterator(r2.root / "b/app"), {}), 1); // no temporary copy left
    second.onlyIfAbsent = false;
    // The same upload works again without the condition, since putObject() leaves the source file
    // in place.
    EXPECT_EQ(r2.putObject(second, "b", {}, {}), R2PutOutcome::written);
    EXPECT_EQ(files::read(r2.root / "b/app/App.zip"), "second");
}

// A dot hides an object only in the last part of its key: .upload-1234 and .marker are left out,
// while d.zip inside .cache is listed.
TEST_F(SimulatedR2Test, ListsSortedByKeyUnderThePrefixWithoutHiddenNames) {
    fs::create_directories(r2.root / "b");
    write(r2.root / "b/app/b.zip", "bb");
    write(r2.root / "b/app/a.zip", "a");
    write(r2.root / "b/other/c.zip", "c");
    write(r2.root / "b/app/.upload-1234", "partial");
    write(r2.root / "b/app/.marker", "m");
    write(r2.root / "b/app/.cache/d.zip", "dddd");
    EXPECT_EQ(r2.listObjects("b", "app/", 50, {}),
              (std::vector<R2ListedObject>{{"app/.cache/d.zip", 4}, {"app/a.zip", 1}, {"app/b.zip", 2}}));
    // The prefix is compared as plain text and needn't end at a slash: "app/a" finds app/a.zip but
    // neither app/b.zip nor app/.cache/d.zip.
    EXPECT_EQ(r2.listObjects("b", "app/a", 1, {}), (std::vector<R2ListedObject>{{"app/a.zip", 1}}));
    // A limit of zero gives an empty list; it doesn't mean unlimited.
    EXPECT_EQ(r2.listObjects("b", "", 0, {}).size(), 0u);
    // The file is on disk, yet a hidden name reads as absent, in step with the listing.
    EXPECT_EQ(r2.headObject("b", "app/.marker", {}), std::nullopt);
}

TEST_F(SimulatedR2Test, KeysThatCouldLeaveTheBucketOrHideAreRefused) {
    fs::create_directories(r2.root / "b");
    // Lies beside the bucket's folder, where "../outside.zip" would lead if keys were simply
    // joined to the path.
    write(r2.root / "outside.zip", "secret");
    // Covers climbing out, empty parts, "." parts, a leading slash, a hidden last part and the
    // empty key.
    for (const std::string key :
         {"../outside.zip", "a/../../outside.zip", "a//b.zip", "./a.zip", "a/.", "/a.zip", "a/.hidden", ""}) {
        SCOPED_TRACE(key);
        // Writing such a key throws, while reading it just finds nothing. Only the start of the
        // message is compared, so its wording after the status is left open.
        EXPECT_TRUE(
            failure([&] { r2.putObject(upload(key, "x"), "b", {}, {}); }).starts_with("Cloudflare answered 400"));
        EXPECT_EQ(r2.headObject("b", key, {}), std::nullopt);
    }
    // Neither the file outside nor the bucket itself was changed by the refused keys.
    EXPECT_EQ(files::read(r2.root / "outside.zip"), "secret");
    EXPECT_EQ(r2.listObjects("b", "", 50, {}).size(), 0u);
}

} // namespace
} // namespace qm
