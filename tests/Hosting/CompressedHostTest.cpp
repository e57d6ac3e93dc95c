// A host that compresses every answer, whether asked to or not (nginx serving only gzip files with
// "gzip_static always"): an update client decodes what it gets, and so must every check.
#include "Hosting/ServedRelease.hpp"
#include "Hosting/UploadVerifier.hpp"
#include "Platform/Http/CurlFetcher.hpp"
#include "Platform/Http/HTTPFetchError.hpp"

#include "fakes/CommandOutput.hpp"

#include <gtest/gtest.h>

namespace qm {
namespace {

namespace fs = std::filesystem;

class CompressedHost : public ::testing::Test {
protected:
    TemporaryFolder served{"qm-compressed-"};
    fakes::NginxPeer nginx{"    location / {\n      root " + served.path().string() +
                           ";\n      gzip_static always;\n    }"};
    testing::ServedRelease release{nginx};
    std::shared_ptr<CurlFetcher> fetcher = std::make_shared<CurlFetcher>();
    UploadVerifier verifier{fetcher, std::chrono::seconds(0), std::make_shared<SystemClock>()};

    /// Puts a file on the host as it serves it: only compressed.
    void upload(const UploadFile& file) {
        const auto target = served.path() / "app" / (file.filename() + ".gz");
        fs::create_directories(target.parent_path());
        const auto made = fakes::runCommand("gzip -c '" + file.local.string() + "' > '" + target.string() + "'");
        ASSERT_EQ(made.exitCode(), 0) << made.text;
    }
};

TEST_F(CompressedHost, EveryCheckComparesTheDecodedFiles) {
    const auto [contents, archive, latest, feed] = release.version12();
    (void)contents;
    const auto files = std::vector{testing::expected(archive), testing::expected(latest)};
    upload(archive);
    upload(latest);

    // The staged feed is live only once it is uploaded.
    const FileDigest staged = fileDigest(feed.local);
    const auto before = verifier.verifyStagedFeed("App", "1.2", feed.servedAt, staged, "12", files);
    ASSERT_TRUE(before.problem);
    upload(feed);
    const auto head = fetcher->head(feed.servedAt, {});
    ASSERT_EQ(head.header("Content-Encoding"), "gzip") << "the host must compress unasked";
    const auto after = verifier.verifyStagedFeed("App", "1.2", feed.servedAt, staged, "12", files);
    EXPECT_TRUE(after.isLive()) << (after.problem ? after.problem->title + "\n" + after.problem->details : "");

    // The release with every answer compressed.
    const auto live = verifier.verify("App", "1.2", feed.servedAt, "12", files);
    EXPECT_TRUE(live.isLive()) << (live.problem ? live.problem->title + "\n" + live.problem->details : "");

    // Limits hold for the decoded size: a feed that unpacks to more than the limit is too large.
    const auto body = fetcher->fetch(feed.servedAt, static_cast<std::int64_t>(fs::file_size(feed.local)), {});
    EXPECT_EQ(std::string(body.body.begin(), body.body.end()), files::read(feed.local));
    EXPECT_THROW(fetcher->fetch(feed.servedAt, static_cast<std::int64_t>(fs::file_size(feed.local)) - 1, {}),
                 HTTPFetchError);
}

/// The shared fetcher, keeping the length of every body it hashed.
class DigestLengths final : public HTTPFetching {
public:
    explicit DigestLengths(std::shared_ptr<HTTPFetching> inner) : inner_(std::move(inner)) {}
    Body fetch(const Url& url, std::int64_t limit, std::stop_token stop) override {
        return inner_->fetch(url, limit, std::move(stop));
    }
    HTTPResponse head(const Url& url, std::stop_token stop) override { return inner_->head(url, std::move(stop)); }
    Digest fetchDigest(const Url& url, std::int64_t limit, std::stop_token stop) override {
        auto digest = inner_->fetchDigest(url, limit, std::move(stop));
        hashed.push_back(digest.length);
        return digest;
    }
    std::vector<std::int64_t> hashed;

private:
    std::shared_ptr<HTTPFetching> inner_;
};

// An archive whose compressed answer unpacks far past the length Quillmark made: the length is known, so one byte
// more already tells the file differs, and no more of it is read.
TEST_F(CompressedHost, AnArchiveThatUnpacksPastItsLengthIsReadOnlyOneBytePast) {
    const auto [contents, archive, latest, feed] = release.version12();
    upload(latest);
    upload(feed);
    const auto target = served.path() / "app" / (archive.filename() + ".gz");
    const auto made = fakes::runCommand("(cat '" + archive.local.string() +
                                        "'; head -c 16777216 /dev/zero) | gzip -1 > '" + target.string() + "'");
    ASSERT_EQ(made.exitCode(), 0) << made.text;
    ASSERT_LT(fs::file_size(target), contents.size() + 1000000) << "the answer is small, its body is not";

    const auto counting = std::make_shared<DigestLengths>(fetcher);
    const UploadVerifier checking{counting, std::chrono::seconds(0), std::make_shared<SystemClock>()};
    const auto outcome = checking.verify("App", "1.2", feed.servedAt, "12",
                                         std::vector{testing::expected(archive), testing::expected(latest)});
    ASSERT_TRUE(outcome.problem);
    EXPECT_EQ(outcome.problem->kind, Problem::Kind::hostMismatch);
    EXPECT_EQ(outcome.problem->title, "App-1.2.zip on your host isn't the file Quillmark made");
    EXPECT_NE(outcome.problem->details.find("Your host serves more than 300000 bytes; Quillmark made 300000."),
              std::string::npos)
        << outcome.problem->details;
    EXPECT_EQ(counting->hashed, std::vector<std::int64_t>{static_cast<std::int64_t>(contents.size()) + 1});
}

} // namespace
} // namespace qm
