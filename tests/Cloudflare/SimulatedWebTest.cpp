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
    const auto digest = web.fetchDigest(url("https://dl.example.org/app/a%20b.txt"), 10, {});
    EXPECT_EQ(digest.sha256, "84d89877f0d4041efb6bf91a16f0248f2fd573e6af05c19f96bedb9f882f7882");
    EXPECT_EQ(digest.length, 10);
    EXPECT_FALSE(digest.cutOff);
    const auto cut = web.fetchDigest(url("https://dl.example.org/app/a%20b.txt"), 9, {});
    EXPECT_EQ(cut.length, 9);
    EXPECT_TRUE(cut.cutOff);
    const auto missing = web.fetchDigest(url("https://dl.example.org/app/none"), 10, {});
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

TEST_F(SimulatedWebTest, OtherServersSitesAnswerBelowTheirAddressesOnly) {
    // An FTP account's web server: its feed folder and its archive folder, both at the app's address, and another
    // app's folder deeper on the same host. A bucket's host stays the bucket's.
    const fs::path feeds = folder.path() / "ftp" / "feeds";
    const fs::path archives = folder.path() / "ftp" / "archives";
    const fs::path beta = folder.path() / "ftp" / "beta";
    for (const auto& [file, text] : std::vector<std::pair<fs::path, std::string>>{
             {feeds / "appcast.xml", "feed"},
             {archives / "App 1.zip", "zip"},
             {archives / "sub" / "notes.html", "notes"},
             {archives / ".App.zip.quillmark-upload", "temporary"},
             {beta / "appcast.xml", "beta"},
             {folder.path() / "ftp" / "secret.txt", "outside"}}) {
        fs::create_directories(file.parent_path());
        files::writeAtomically(file, text);
    }
    SimulatedWeb withSites(cf, [&] {
        return std::vector<SimulatedWeb::Site>{{url("https://files.example.net/app/"), feeds},
                                               {url("https://files.example.net/app/"), archives},
                                               {url("https://files.example.net/app/beta/"), beta},
                                               {url("https://dl.example.org/"), archives}};
    });
    struct Case {
        const char* address;
        std::optional<std::string> body; // none: a 404
    };
    for (const Case& c : {Case{"https://Files.Example.net/app/appcast.xml", "feed"},
                          Case{"https://files.example.net/app/App%201.zip", "zip"},
                          Case{"https://files.example.net/app/sub/notes.html", "notes"},
                          Case{"https://files.example.net/app/beta/appcast.xml", "beta"},
                          Case{"https://files.example.net/app/none.zip", std::nullopt},
                          Case{"https://files.example.net/app/.App.zip.quillmark-upload", std::nullopt},
                          Case{"https://files.example.net/app/../secret.txt", std::nullopt},
                          Case{"https://files.example.net/app/%2E%2E/secret.txt", std::nullopt},
                          Case{"https://files.example.net/secret.txt", std::nullopt},
                          Case{"https://files.example.net/app", std::nullopt},
                          Case{"https://dl.example.org/App%201.zip", std::nullopt},
                          Case{"https://dl.example.org/app/a%20b.txt", "0123456789"}}) {
        SCOPED_TRACE(c.address);
        const auto got = withSites.fetch(url(c.address), 1000, {});
        if (c.body) {
            EXPECT_EQ(got.response.statusCode, 200);
            EXPECT_EQ(std::string(got.body.begin(), got.body.end()), *c.body);
        } else {
            EXPECT_EQ(got.response, (HTTPResponse{404, {}}));
        }
    }
    EXPECT_THROW(withSites.head(url("https://ftp.example.net/app/appcast.xml"), {}), HTTPTransportError);
    EXPECT_THROW(web.head(url("https://files.example.net/app/appcast.xml"), {}), HTTPTransportError);
}

} // namespace
} // namespace qm
