#include "Cloudflare/SimulatedWeb.hpp"
#include "Platform/Files/Files.hpp"
#include "Platform/Http/HTTPTransportError.hpp"

#include <gtest/gtest.h>

namespace qm {
namespace {

namespace fs = std::filesystem;

class SimulatedWebTest : public ::testing::Test {
protected:
    TemporaryFolder folder{"qm-simweb-"};
    ManualClock clock;
    SimulatedCloudflare cf{folder.path() / "cf", Clock::Duration::zero(), clock};
    SimulatedWeb web{cf};
    fs::path elsewhere = folder.path() / "old";

    void SetUp() override {
        cf.makeBucket("bucket", "a", {});
        auto world = cf.readWorld();
        world.zones = {{"z", "example.org", true, {}, std::nullopt}};
        world.elsewhere = std::map<std::string, std::string>{{"dl.example.org", elsewhere.string()},
                                                             {"old.example.org", elsewhere.string()}};
        cf.writeWorld(world);
        cf.attachDomain("dl.example.org", "z", "bucket", "a", {});
        fs::create_directories(elsewhere);
        fs::create_directories(cf.root() / "bucket" / "app");
        files::writeAtomically(cf.root() / "bucket" / "app" / "a b.txt", "0123456789");
        files::writeAtomically(cf.root() / "bucket" / "app" / "eleven.txt", "0123456789A");
        files::writeAtomically(elsewhere / "old.txt", "old");
    }

    static Url url(const std::string& text) { return *Url::parse(text); }
};

TEST_F(SimulatedWebTest, AnswersFromTheBucketThatServesTheHost) {
    const auto got = web.fetch(url("https://DL.Example.org/app/a%20b.txt"), 10, {});
    EXPECT_EQ(std::string(got.body.begin(), got.body.end()), "0123456789");
    EXPECT_EQ(got.response, (HTTPResponse{200, {{"Content-Length", "10"}}}));
    EXPECT_THROW(web.fetch(url("https://dl.example.org/app/eleven.txt"), 10, {}), HTTPFetchError);
    // Served from the bucket although the state also lists the host elsewhere; other hosts from their folder.
    EXPECT_EQ(web.head(url("https://dl.example.org/old.txt"), {}).statusCode, 404);
    EXPECT_EQ(web.head(url("https://old.example.org/old.txt"), {}), (HTTPResponse{200, {{"Content-Length", "3"}}}));
    EXPECT_THROW(web.head(url("https://nobody.example.org/x"), {}), HTTPTransportError);
}

TEST_F(SimulatedWebTest, NeverServesMarkersOrAnythingOutsideTheFolder) {
    for (const char* path : {"/.domain-dl.example.org", "/app/../app/a%20b.txt", "/app/%2E%2E/app/a%20b.txt",
                             "/../cloudflare.json", "/", ""}) {
        SCOPED_TRACE(path);
        const auto got = web.fetch(url("https://dl.example.org" + std::string(path)), 1000, {});
        EXPECT_EQ(got.response, (HTTPResponse{404, {}}));
        EXPECT_TRUE(got.body.empty());
    }
}

TEST_F(SimulatedWebTest, DigestsAndDownloads) {
    const auto digest = web.fetchDigest(url("https://dl.example.org/app/a%20b.txt"), {});
    EXPECT_EQ(digest.sha256, "84d89877f0d4041efb6bf91a16f0248f2fd573e6af05c19f96bedb9f882f7882");
    EXPECT_EQ(digest.length, 10);
    const auto missing = web.fetchDigest(url("https://dl.example.org/app/none"), {});
    EXPECT_EQ(missing.sha256, "");
    EXPECT_EQ(missing.response.statusCode, 404);

    const fs::path target = folder.path() / "target";
    files::writeAtomically(target, "kept");
    EXPECT_EQ(web.download(url("https://dl.example.org/app/none"), target, 100, {}).statusCode, 404);
    EXPECT_EQ(files::read(target), "kept");
    EXPECT_THROW(web.download(url("https://dl.example.org/app/eleven.txt"), target, 10, {}), HTTPFetchError);
    EXPECT_EQ(files::read(target), "kept");
    EXPECT_EQ(web.download(url("https://dl.example.org/app/eleven.txt"), target, 11, {}),
              (HTTPResponse{200, {{"Content-Length", "11"}}}));
    EXPECT_EQ(files::read(target), "0123456789A");
}

} // namespace
} // namespace qm
