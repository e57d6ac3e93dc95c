/*
 * Tests which verdict the upload verifier reaches from what a host serves, and how many requests
 * it needs for that. An in-memory web answers by address and records the calls in order; tests
 * fill it with feeds and files, run a check and compare the problem's title, message, details and
 * first step. The verifier reads the feed first and goes on to the release's files only when the
 * feed is right. A stale feed with an Age header is read a second time after a wait on the manual
 * clock, so tests with such a feed run the check on another thread and advance the time
 * themselves.
 */
#include "Hosting/UploadVerifier.hpp"
#include "Platform/Crypto/Hex.hpp"
#include "Platform/Crypto/Sha256.hpp"
#include "Platform/Http/HTTPTransportError.hpp"

#include <gtest/gtest.h>

#include <deque>
#include <map>
#include <mutex>
#include <thread>

namespace qm {
namespace {

/// Answers by address; an address may hold a queue of feed answers, the last one repeating.
class AddressBook final : public HTTPFetching {
public:
    struct Answer {
        int status = 200;
        std::string body;
        std::vector<std::pair<std::string, std::string>> headers;
        // Makes the call throw a connection error; status, body and headers then don't matter.
        bool fails = false;
    };
    // Filled by tests through set() or directly when an address needs several answers in a row. A
    // queue must hold at least one answer, because next() reads its front unchecked.
    std::map<std::string, std::deque<Answer>> answers;
    mutable std::mutex mutex;
    // Calls in the order they came, each as method and address ("GET ...", "HEAD ...", "DIGEST
    // ..."), failed and unknown ones included.
    std::vector<std::string> asked;

    // Replaces the whole queue of the address with one answer, which then repeats. It doesn't take
    // the lock, so use it only while no check is running.
    void set(const std::string& url, Answer answer) { answers[url] = {std::move(answer)}; }

    // Throws when the body is longer than the limit; a body of exactly that size is still
    // returned.
    Body fetch(const Url& url, std::int64_t limit, std::stop_token) override {
        const Answer a = next("GET " + url.text(), url.text());
        if (static_cast<std::int64_t>(a.body.size()) > limit) {
            throw HTTPFetchError(HTTPFetchError::Kind::tooLarge);
        }
        return {Bytes(a.body.begin(), a.body.end()), {a.status, a.headers}};
    }
    HTTPResponse head(const Url& url, std::stop_token) override {
        const Answer a = next("HEAD " + url.text(), url.text());
        auto headers = a.headers;
        // The length is derived from the body, so HEAD agrees with what a download would give.
        // Other statuses carry no length unless the test sets one.
        if (a.status == 200) {
            headers.emplace_back("Content-Length", std::to_string(a.body.size()));
        }
        return {a.status, headers};
    }
    // Digests at most `limit` bytes and flags the rest as cut off instead of throwing as fetch()
    // does. With "zipper" and a limit of 3, the digest is that of "zip", the size is 3 and cutOff
    // is true.
    Digest fetchDigest(const Url& url, std::int64_t limit, std::stop_token) override {
        const Answer a = next("DIGEST " + url.text(), url.text());
        const bool cutOff = static_cast<std::int64_t>(a.body.size()) > limit;
        const std::string read = cutOff ? a.body.substr(0, static_cast<std::size_t>(limit)) : a.body;
        return {
            hex::encode(Sha256::digest(read)), static_cast<std::int64_t>(read.size()), {a.status, a.headers}, cutOff};
    }

private:
    Answer next(const std::string& call, const std::string& url) {
        std::lock_guard lock(mutex);
        // Recorded before the lookup, so a call that ends in 404 or an exception still counts as a
        // request.
        asked.push_back(call);
        auto found = answers.find(url);
        if (found == answers.end()) {
            // An address nobody set is a missing file, which lets tests leave one out to get a
            // 404.
            return Answer{404, "", {}, false};
        }
        Answer a = found->second.front();
        // The last answer is never taken out, so it repeats for as long as it is asked for. With
        // Age 10 and Age 12 queued, the first call gets 10 and all later ones 12.
        if (found->second.size() > 1) {
            found->second.pop_front();
        }
        if (a.fails) {
            throw HTTPTransportError(HTTPTransportError::Kind::connection, "Couldn't connect to server");
        }
        return a;
    }
};

/// A feed of these builds; each item also states `shortVersion` when one is given.
std::string feedListing(const std::vector<std::string>& builds, const std::string& shortVersion = "") {
    std::string items;
    for (const auto& build : builds) {
        // The build doubles as the item's title. The enclosure length of 3 is that of the body
        // "zip", which tests serve as the archive.
        items +=
            "<item><title>" + build + "</title><sparkle:version>" + build + "</sparkle:version>" +
            (shortVersion.empty() ? ""
                                  : "<sparkle:shortVersionString>" + shortVersion + "</sparkle:shortVersionString>") +
            "<enclosure url=\"https://dl.example.com/app/App-" + build +
            ".zip\" length=\"3\" type=\"application/octet-stream\"/></item>";
    }
    return R"(<?xml version="1.0" encoding="utf-8"?><rss version="2.0" xmlns:sparkle="http://www.andymatuschak.org/xml-namespaces/sparkle"><channel><title>App</title>)" +
           items + "</channel></rss>";
}

// The text has to be a valid address, since the parsed optional is dereferenced without a check.
Url publicUrl(const std::string& text) {
    return *Url::parse(text);
}

class UploadVerifierTest : public ::testing::Test {
protected:
    std::shared_ptr<AddressBook> web = std::make_shared<AddressBook>();
    std::shared_ptr<ManualClock> clock = std::make_shared<ManualClock>();
    // Two seconds is the wait before a feed with an Age header is read again. The verifier comes
    // after the web and the clock because its initialiser uses them.
    UploadVerifier verifier{web, std::chrono::seconds(2), clock};
    const std::string feed = "https://dl.example.com/app/appcast.xml";
    const std::string archive = "https://dl.example.com/app/App-2.zip";

    // Describes a file as Quillmark made it: the name is the last part of the address, length and
    // digest come from `contents`. What the host serves is set apart from this, so the two can be
    // made to differ.
    ExpectedFile expected(const std::string& address, const std::string& contents) {
        return {publicUrl(address).lastPathComponent(), publicUrl(address), static_cast<std::int64_t>(contents.size()),
                hex::encode(Sha256::digest(contents))};
    }
    // An empty address stands for the fixture's feed, because a default argument can't name a
    // non-static member.
    UploadCheckOutcome verify(const std::vector<ExpectedFile>& files, const std::string& build = "2",
                              const std::string& feedAddress = "") {
        return verifier.verify("App", "1.2", publicUrl(feedAddress.empty() ? feed : feedAddress), build, files);
    }
    // Runs the check on the calling thread, so it doesn't suit a stale feed with an Age header:
    // the verifier would wait on a clock that nobody advances. When the outcome is live after all,
    // the test fails here and goes on with an empty Problem.
    Problem problem(const std::vector<ExpectedFile>& files, const std::string& build = "2",
                    const std::string& feedAddress = "") {
        const auto outcome = verify(files, build, feedAddress);
        EXPECT_FALSE(outcome.isLive());
        return outcome.problem.value_or(Problem{});
    }
};

TEST_F(UploadVerifierTest, LiveWhenTheFeedListsTheBuildAndEveryFileMatches) {
    web->set(feed, {200, feedListing({"1", "2"}), {}});
    web->set(archive, {200, "zip", {}});
    EXPECT_TRUE(verify({expected(archive, "zip")}).isLive());
    // Feed first, then size and digest of the archive, in that order.
    EXPECT_EQ(web->asked, (std::vector<std::string>{"GET " + feed, "HEAD " + archive, "DIGEST " + archive}));
    web->asked.clear();
    // Without files to check, the feed alone decides and is the only request.
    EXPECT_TRUE(verify({}).isLive());
    EXPECT_EQ(web->asked.size(), 1u);
}

// A feed without the wanted build is put down either to a cache or to a missing upload. A
// CloudFront address counts as a cache at once; elsewhere an Age that grows between two reads
// shows one, and an Age that stays the same or is missing means the new feed wasn't uploaded.
TEST_F(UploadVerifierTest, StaleFeeds) {
    struct Case {
        std::string name;
        std::string feedAddress;
        // The test uses only the first queue.
        std::vector<std::deque<AddressBook::Answer>> answers;
        std::string build;
        std::string message;
        std::string firstStep;
        // Expected number of feed reads. Two also tells the loop below that it has to advance the
        // clock.
        std::size_t requests;
    };
    const std::string generic = "https://dl.example.com/app/appcast.xml";
    const std::string cloudFront = "https://d111.cloudfront.net/app/appcast.xml";
    const std::string notUploaded =
        "The appcast.xml on your host doesn't list 1.2 yet. Upload the new appcast.xml, then check again.";
    // The build is named in the message only when the feed already lists 1.2 under another build,
    // since "doesn't list 1.2" would then be untrue. In the growing Age case only the first answer
    // has the x-amz-request-id header, and the message still calls the host S3.
    const std::vector<Case> cases{
        // 1.2 is there already under another build (a track's release of it): only the build is missing.
        {"the version listed under another build",
         generic,
         {{{200, feedListing({"2"}, "1.2"), {}}}},
         "3",
         "The appcast.xml on your host doesn't list 1.2 (build 3) yet. Upload the new appcast.xml, then check again.",
         "Copy appcast.xml from Quillmark into your update folder on the server.",
         1},
        {"a cached feed listing the version under another build",
         cloudFront,
         {{{200, feedListing({"2"}, "1.2"), {}}}},
         "3",
         "CloudFront is serving a saved copy of appcast.xml, so nobody sees 1.2 (build 3) yet. Clear the cached "
         "appcast.xml, then check again. Your app files are fine.",
         "Open the AWS console and go to CloudFront.",
         1},
        {"another version under another build",
         generic,
         {{{200, feedListing({"2"}, "1.1"), {}}}},
         "3",
         notUploaded,
         "Copy appcast.xml from Quillmark into your update folder on the server.",
         1},
        {"no Age on a plain server",
         generic,
         {{{200, feedListing({"1"}), {}}}},
         "2",
         notUploaded,
         "Copy appcast.xml from Quillmark into your update folder on the server.",
         1},
        {"a higher build is stale too",
         generic,
         {{{200, feedListing({"3"}), {}}}},
         "2",
         notUploaded,
         "Copy appcast.xml from Quillmark into your update folder on the server.",
         1},
        {"CloudFront caches without asking twice",
         cloudFront,
         {{{200, feedListing({"1"}), {}}}},
         "2",
         "CloudFront is serving a saved copy of appcast.xml, so nobody sees 1.2 yet. Clear the cached appcast.xml, "
         "then check again. Your app files are fine.",
         "Open the AWS console and go to CloudFront.",
         1},
        {"an Age that grows means a cache",
         generic,
         {{{200, feedListing({"1"}), {{"Age", "10"}, {"x-amz-request-id", "r"}}},
           {200, feedListing({"1"}), {{"Age", "12"}}}}},
         "2",
         "S3 is serving a saved copy of appcast.xml, so nobody sees 1.2 yet. Clear the cached appcast.xml, then "
         "check again. Your app files are fine.",
         "Clear any cached copy of appcast.xml on your host or CDN.",
         2},
        {"an Age that stays means not uploaded",
         generic,
         {{{200, feedListing({"1"}), {{"Age", "10"}, {"x-amz-request-id", "r"}}}}},
         "2",
         notUploaded,
         "Open the S3 bucket behind your update folder.",
         2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        web->answers.clear();
        web->asked.clear();
        web->answers[c.feedAddress] = c.answers.front();
        std::optional<UploadCheckOutcome> outcome;
        // A second read waits on the manual clock, which this thread has to advance. In a case
        // with one request nobody advances it, so an unexpected wait would hang the join and not
        // pass unseen.
        std::thread checking([&] { outcome = verify({}, c.build, c.feedAddress); });
        if (c.requests == 2) {
            clock->waitForSleepers(1);
            // The wait is the one given to the verifier's constructor.
            EXPECT_EQ(clock->sleepers().front().duration, std::chrono::seconds(2));
            clock->advance(std::chrono::seconds(2));
        }
        // Join before the assertion: ASSERT_TRUE leaves the function on failure, and destroying a
        // thread that is still joinable ends the program. The join also makes it sound to read the
        // outcome here.
        checking.join();
        ASSERT_TRUE(outcome && outcome->problem);
        const Problem& p = *outcome->problem;
        EXPECT_EQ(p.kind, Problem::Kind::hostStale);
        EXPECT_EQ(p.title, "Your host still shows the old update");
        EXPECT_EQ(p.message, c.message);
        EXPECT_EQ(p.howTo.front(), c.firstStep);
        EXPECT_EQ(web->asked.size(), c.requests);
    }
}

// A feed that lists the build Quillmark looks for beside a newer one lacks nothing: it isn't the feed Quillmark made
// (another program's, or one from before a release was taken out of it), and the card says so.
TEST_F(UploadVerifierTest, AFeedListingTheBuildBesideANewerOneIsAnotherFeed) {
    struct Case {
        std::string name;
        std::string feedAddress;
        std::string listing;
        std::string message;
        std::string firstStep;
    };
    const std::string anotherFeed =
        "The appcast.xml on your host isn't the one Quillmark staged. Upload the new appcast.xml, then check again.";
    // In these cases build 2 is the one looked for and is listed, but 3 is the newest. The message
    // therefore speaks of another feed and doesn't claim that 1.2 is missing, even where 3 has the
    // same version.
    const std::vector<Case> cases{
        {"a newer build of another version", feed, feedListing({"2", "3"}), anotherFeed,
         "Copy appcast.xml from Quillmark into your update folder on the server."},
        {"a newer build of the same version", feed, feedListing({"2", "3"}, "1.2"), anotherFeed,
         "Copy appcast.xml from Quillmark into your update folder on the server."},
        {"kept by CloudFront", "https://d111.cloudfront.net/app/appcast.xml", feedListing({"2", "3"}, "1.2"),
         "CloudFront is serving a saved copy of appcast.xml, so nobody sees the new feed yet. Clear the cached "
         "appcast.xml, then check again. Your app files are fine.",
         "Open the AWS console and go to CloudFront."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        web->answers.clear();
        web->set(c.feedAddress, {200, c.listing, {}});
        const Problem p = problem({}, "2", c.feedAddress);
        EXPECT_EQ(p.kind, Problem::Kind::hostStale);
        EXPECT_EQ(p.title, "Your host still shows the old feed");
        EXPECT_EQ(p.message, c.message);
        // Compares the first line only. Without a line break find() gives npos, and substr() then
        // takes the whole text.
        EXPECT_EQ(p.details.substr(0, p.details.find('\n')), "Newest build on your host: 3. Expected: 2.");
        EXPECT_EQ(p.howTo.front(), c.firstStep);
    }
}

// The feed's newest build can be another track's release that went live before this one: the feed must list the
// release's own build too, or nobody on its line is offered it.
TEST_F(UploadVerifierTest, TheReleasesOwnBuildMustBeListedBesideANewerOne) {
    struct Case {
        std::string name;
        std::string listing;
        std::string message; ///< empty: live
    };
    // The newest build expected is 4 in all three cases and the release's own is 3. Only the first
    // feed lists both.
    const std::vector<Case> cases{
        {"listed beside the newer one", feedListing({"2", "3", "4"}), ""},
        {"only the newer one", feedListing({"2", "4"}),
         "The appcast.xml on your host doesn't list 1.2 yet. Upload the new appcast.xml, then check again."},
        {"the newer one of the same version", feedListing({"2", "4"}, "1.2"),
         "The appcast.xml on your host doesn't list 1.2 (build 3) yet. Upload the new appcast.xml, then check again."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        web->set(feed, {200, c.listing, {}});
        // "4" is the build the feed should have as its newest, and the last argument is the
        // release's own build, which has to be listed as well.
        const UploadCheckOutcome outcome = verifier.verify("App", "1.2", publicUrl(feed), "4", {}, {}, "3");
        if (c.message.empty()) {
            EXPECT_TRUE(outcome.isLive());
            continue;
        }
        ASSERT_TRUE(outcome.problem);
        EXPECT_EQ(outcome.problem->kind, Problem::Kind::hostStale);
        EXPECT_EQ(outcome.problem->title, "Your host still shows the old update");
        EXPECT_EQ(outcome.problem->message, c.message);
        // The newest build is the expected one here, so the details name what is missing in place
        // of an expected build.
        EXPECT_EQ(outcome.problem->details.substr(0, outcome.problem->details.find('\n')),
                  "Newest build on your host: 4. Missing: 3.");
    }
}

TEST_F(UploadVerifierTest, AStagedFeedIsLiveOnlyWhenTheHostServesItsVeryBytes) {
    // A notes edit: the old feed and the staged one list the same builds, so only the bytes tell them apart.
    const std::string old = feedListing({"1", "2"});
    std::string edited = old;
    // 16 is the length of "<title>2</title>". Only the title of the second item changes; its
    // sparkle:version stays 2, so both feeds still list builds 1 and 2.
    edited.replace(edited.find("<title>2</title>"), 16, "<title>2 (better notes)</title>");
    const auto digestOf = [](const std::string& text) {
        return FileDigest{hex::encode(Sha256::digest(text)), static_cast<std::int64_t>(text.size())};
    };
    const FileDigest staged = digestOf(edited);
    struct Case {
        std::string name;
        std::string feedAddress;
        std::deque<AddressBook::Answer> answers;
        // The newest build the staged feed should list. It is nullopt for a feed emptied of its
        // items, where only the bytes can be compared.
        std::optional<std::string> build;
        std::string message; ///< empty: live
        std::string firstStep;
        std::size_t requests;
    };
    const std::string cloudFront = "https://d111.cloudfront.net/app/appcast.xml";
    const std::string notUploaded =
        "The appcast.xml on your host isn't the one Quillmark staged. Upload the new appcast.xml, then check again.";
    // A feed with the wrong bytes ends the check, so the archive isn't asked for and only feed
    // reads are counted. The staged feed passes and the archive follows: one GET, one HEAD and one
    // DIGEST make 3.
    const std::vector<Case> cases{
        {"the old feed, not uploaded",
         feed,
         {{200, old, {}}},
         "2",
         notUploaded,
         "Copy appcast.xml from Quillmark into your update folder on the server.",
         1},
        {"the old feed, kept by CloudFront",
         cloudFront,
         {{200, old, {}}},
         "2",
         "CloudFront is serving a saved copy of appcast.xml, so nobody sees the new feed yet. Clear the cached "
         "appcast.xml, then check again. Your app files are fine.",
         "Open the AWS console and go to CloudFront.",
         1},
        {"the old feed growing older in a cache",
         feed,
         {{200, old, {{"Age", "10"}}}, {200, old, {{"Age", "12"}}}},
         "2",
         "Your host is serving a saved copy of appcast.xml, so nobody sees the new feed yet. Clear the cached "
         "appcast.xml, then check again. Your app files are fine.",
         "Clear any cached copy of appcast.xml on your host or CDN.",
         2},
        {"the staged feed uploaded", feed, {{200, edited, {}}}, "2", "", "", 3},
        {"an emptied feed still old",
         feed,
         {{200, old, {}}},
         std::nullopt,
         notUploaded,
         "Copy appcast.xml from Quillmark into your update folder on the server.",
         1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        web->answers.clear();
        web->asked.clear();
        web->answers[c.feedAddress] = c.answers;
        // Served correctly in all cases, so a problem can only come from the feed.
        web->set(archive, {200, "zip", {}});
        std::optional<UploadCheckOutcome> outcome;
        std::thread checking([&] {
            outcome = verifier.verifyStagedFeed("App", "1.2", publicUrl(c.feedAddress), staged, c.build,
                                                {expected(archive, "zip")});
        });
        // Only the case with a growing Age waits. The one with three requests doesn't read the
        // feed twice, so it needs no advance.
        if (c.requests == 2) {
            clock->waitForSleepers(1);
            clock->advance(std::chrono::seconds(2));
        }
        // As above, joined before any assertion can leave the loop with the thread still running.
        checking.join();
        ASSERT_TRUE(outcome);
        EXPECT_EQ(web->asked.size(), c.requests);
        if (c.message.empty()) {
            EXPECT_TRUE(outcome->isLive()) << outcome->problem->title;
            continue;
        }
        ASSERT_TRUE(outcome->problem);
        const Problem& p = *outcome->problem;
        EXPECT_EQ(p.kind, Problem::Kind::hostStale);
        EXPECT_EQ(p.title, "Your host still shows the old feed");
        EXPECT_EQ(p.message, c.message);
        EXPECT_EQ(p.howTo.front(), c.firstStep);
        // Both sizes and digests are given, so the two feeds can be told apart although they list
        // the same builds. Here the staged one is 15 bytes longer, the length of " (better
        // notes)".
        EXPECT_EQ(p.details.substr(0, p.details.find('\n')),
                  "On your host: " + std::to_string(old.size()) + " bytes, SHA-256 " + digestOf(old).sha256 +
                      ". Staged: " + std::to_string(edited.size()) + " bytes, SHA-256 " + staged.sha256 + ".");
    }

    // The staged feed served, but it lacks a build that went live since it was staged: the host would drop it.
    web->answers.clear();
    web->set(feed, {200, edited, {}});
    // The bytes match the staged digest, but the feed lists only 1 and 2 while build 3 is wanted.
    // Matching bytes aren't enough: the build is checked too, and the title is that of an old
    // update, not an old feed.
    const auto outcome = verifier.verifyStagedFeed("App", "1.3", publicUrl(feed), staged, "3", {});
    ASSERT_TRUE(outcome.problem);
    EXPECT_EQ(outcome.problem->title, "Your host still shows the old update");
}

TEST_F(UploadVerifierTest, AFeedWithoutItemsNamesNoneAndShowsTheCacheHeaders) {
    web->set(feed, {200, feedListing({}), {{"Cache-Control", "max-age=60"}, {"Via", "1.1 proxy"}}});
    const Problem p = problem({});
    // With no items the newest build reads "none". The cache headers follow one to a line, and
    // without an Age among them the feed isn't read again.
    EXPECT_EQ(p.details, "Newest build on your host: none. Expected: 2.\nCache-Control: max-age=60\nVia: 1.1 proxy");
}

TEST_F(UploadVerifierTest, MissingAndMisplacedFiles) {
    web->set(feed, {200, feedListing({"2"}), {}});
    // One folder too high: the archive answers 404 in app/, 200 at the top.
    web->set("https://dl.example.com/App-2.zip", {200, "zip", {}});
    // The archive's own address has no answer and gives 404, so the verifier looks for the same
    // name one folder up and finds it there.
    Problem p = problem({expected(archive, "zip")});
    EXPECT_EQ(p.kind, Problem::Kind::hostMissingFile);
    EXPECT_EQ(p.title, "App-2.zip is one folder too high, not in app/");
    EXPECT_EQ(p.message, "App looks for it inside the app folder. Upload the release's files there, then check again.");
    EXPECT_EQ(p.details, "Found: https://dl.example.com/App-2.zip\nExpected: " + archive);

    // A 403 from a generic server is missing, without a probe.
    web->answers.erase("https://dl.example.com/App-2.zip");
    web->set(archive, {403, "", {}});
    web->asked.clear();
    p = problem({expected(archive, "zip")});
    EXPECT_EQ(p.title, "App-2.zip isn't on your host yet");
    EXPECT_EQ(p.message, "Your host answered 403 for App-2.zip. Upload it, then check again.");
    EXPECT_EQ(p.details, "HTTP 403");
    // The feed and the archive's HEAD. A third request would mean that the folder above was tried.
    EXPECT_EQ(web->asked.size(), 2u);

    // A 403 from S3 in any letter case is probed one folder up.
    web->set(archive, {403, "", {{"Server", "AMAZONS3"}}});
    web->set("https://dl.example.com/App-2.zip", {200, "zip", {}});
    // S3 answers 403 for a missing object when the caller may not list the bucket, so there a 403
    // is treated like a 404 and the folder above is tried.
    EXPECT_EQ(problem({expected(archive, "zip")}).title, "App-2.zip is one folder too high, not in app/");

    // A file at the top of a host is never probed further; the feed's host kind picks the steps.
    web->answers.clear();
    web->set("https://dl.example.com/appcast.xml", {200, feedListing({"2"}), {}});
    web->asked.clear();
    p = problem({expected("https://dl.example.com/App-2.zip", "zip")}, "2", "https://dl.example.com/appcast.xml");
    EXPECT_EQ(p.title, "App-2.zip isn't on your host yet");
    // The file already lies at the top of the host, so there is no folder above to try and the
    // count stays at feed and archive.
    EXPECT_EQ(web->asked.size(), 2u);

    // The feed itself missing.
    web->answers.clear();
    // With no answers left the feed itself gives 404, and it is reported like a missing file,
    // under its own name.
    p = problem({});
    EXPECT_EQ(p.title, "appcast.xml isn't on your host yet");
}

TEST_F(UploadVerifierTest, WrongContents) {
    web->set(feed, {200, feedListing({"2"}), {}});
    // Same length as "zip", so the size check passes and only the digest shows the difference.
    web->set(archive, {200, "zap", {}});
    Problem p = problem({expected(archive, "zip")});
    EXPECT_EQ(p.kind, Problem::Kind::hostMismatch);
    EXPECT_EQ(p.title, "App-2.zip on your host isn't the file Quillmark made");
    EXPECT_EQ(p.details, archive + "\nSHA-256 on your host: " + hex::encode(Sha256::digest(std::string_view("zap"))) +
                             " (3 bytes). Expected: " + hex::encode(Sha256::digest(std::string_view("zip"))) +
                             " (3 bytes).");
    web->set(archive, {200, "zipper", {}});
    // A wrong length is reported by sizes alone, without digests.
    EXPECT_EQ(problem({expected(archive, "zip")}).details, archive + "\nYour host reports 6 bytes; Quillmark made 3.");
    web->set(archive, {200, "z", {}});
    // A single byte is written in the singular.
    EXPECT_EQ(problem({expected(archive, "zip")}).details, archive + "\nYour host reports 1 byte; Quillmark made 3.");

    // Served with 200, so the feed is neither missing nor old; its contents can't be read as a
    // feed, which has a title of its own.
    web->set(feed, {200, "<html>not a feed</html>", {}});
    p = problem({});
    EXPECT_EQ(p.title, "The appcast.xml on your host isn't a feed");
    EXPECT_EQ(p.howTo.front(), "Copy appcast.xml from Quillmark into your update folder on the server.");
}

TEST_F(UploadVerifierTest, NetworkFailuresCanOnlyBeCheckedAgain) {
    web->set(feed, {200, "", {}, true});
    const Problem p = problem({});
    EXPECT_EQ(p.kind, Problem::Kind::network);
    EXPECT_EQ(p.title, "Quillmark couldn't reach dl.example.com");
    EXPECT_EQ(p.mainAction, Problem::Action::checkAgain);
    EXPECT_EQ(p.secondaryAction, std::nullopt);
    EXPECT_EQ(p.details, "Couldn't connect to server");
    // One byte more than 8 MiB (8 × 1,048,576 = 8,388,608). That is over the limit the verifier
    // passes for a feed, so the fake throws tooLarge and the details show its text.
    web->set(feed, {200, std::string(8388609, 'x'), {}});
    EXPECT_EQ(problem({}).details, "The response is larger than expected.");
}

TEST(UploadVerifierHelpers, AgeHeaderAndSummary) {
    using verification::ageHeader;
    // The header name matches in any letter case, and spaces and tabs around the number are
    // dropped.
    EXPECT_EQ(ageHeader({200, {{"age", " 12\t"}}}), 12);
    // A negative number is passed on as it stands; only text that isn't one whole number gives
    // nullopt.
    EXPECT_EQ(ageHeader({200, {{"Age", "-3"}}}), -3);
    EXPECT_EQ(ageHeader({200, {{"Age", ""}}}), std::nullopt);
    // The whole value has to be a number: "1 2" isn't read as 1.
    EXPECT_EQ(ageHeader({200, {{"Age", "1 2"}}}), std::nullopt);
    EXPECT_EQ(ageHeader({200, {}}), std::nullopt);
    // The summary has an order and spelling of its own: "age" came last and in small letters but
    // is shown first, as "Age".
    EXPECT_EQ(verification::cacheHeaderSummary({200, {{"Via", "v"}, {"X-Cache", "Hit"}, {"age", "1"}}}),
              "Age: 1\nX-Cache: Hit\nVia: v");
}

} // namespace
} // namespace qm
