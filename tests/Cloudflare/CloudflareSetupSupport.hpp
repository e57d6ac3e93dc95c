#pragma once

#include "Cloudflare/CloudflareError.hpp"
#include "Cloudflare/CloudflareSetup.hpp"
#include "Cloudflare/SimulatedCloudflare.hpp"
#include "Cloudflare/SimulatedWeb.hpp"
#include "Hosting/SimulatedR2.hpp"
#include "Platform/Crypto/Base64.hpp"
#include "Platform/Crypto/Ed25519.hpp"
#include "Platform/Files/Files.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <future>

namespace qm::cloudflare_test {

namespace fs = std::filesystem;

/// A simulated account with the zone example.org, the simulated R2 on the same folder and the simulated web,
/// driven in virtual time.
class SetupFixture : public ::testing::Test {
protected:
    TemporaryFolder folder{"qm-cf-setup-"};
    std::shared_ptr<ManualClock> clock = std::make_shared<ManualClock>();
    fs::path root = folder.path() / "cloudflare";
    fs::path oldHost = folder.path() / "old-host";
    std::shared_ptr<SimulatedCloudflare> cf =
        std::make_shared<SimulatedCloudflare>(root, Clock::Duration::zero(), *clock);
    ed25519::KeyPair signingKey = ed25519::generate();
    const std::string account = SimulatedCloudflare::defaultAccountID;
    CloudflareZone zone{"zone-1", "example.org", true, {"ns1.example.net"}, std::nullopt};

    void SetUp() override {
        fs::create_directories(oldHost);
        edit([&](auto& w) {
            w.zones = {zone};
            w.elsewhere = std::map<std::string, std::string>{{"dl.example.org", oldHost.string()}};
        });
    }

    void edit(auto&& change) {
        auto world = cf->readWorld();
        change(world);
        cf->writeWorld(world);
    }

    CloudflareSetup setup() {
        CloudflareSetup s;
        s.host = cf;
        s.storage = [this](const R2UploadSettings&, const R2Credentials&) -> std::shared_ptr<const R2Host> {
            return std::make_shared<SimulatedR2>(root, Clock::Duration::zero(), clock);
        };
        s.web = CloudflareSetup::Web::of(std::make_shared<SimulatedWeb>(*cf));
        s.clock = clock.get();
        s.retryDelay = std::chrono::milliseconds(100);
        return s;
    }

    CloudflareAppAddress address(bool live = true) {
        auto a = CloudflareAppAddress::make(UploadLocation::forFolder(*Url::parse("https://dl.example.org/app/")));
        a.live = live;
        a.publicKey = base64::encode(std::string_view(reinterpret_cast<const char*>(signingKey.publicKey.data()), 32));
        return a;
    }

    /// Writes a file into the old host's folder.
    void put(const std::string& path, const std::string& contents) {
        fs::create_directories((oldHost / path).parent_path());
        files::writeAtomically(oldHost / path, contents);
    }

    std::string signatureOf(const std::string& contents) {
        const auto sig = ed25519::sign(contents, signingKey.seed);
        return base64::encode(std::string_view(reinterpret_cast<const char*>(sig.data()), sig.size()));
    }

    /// The live app on the old host: a feed with two signed archives, a notes page and an archive elsewhere.
    void publishLiveApp() {
        put("app/App-1.zip", "archive one");
        put("app/App-2.zip", "archive two, a little longer");
        put("app/notes/2.html", "<p>Two</p>");
        put("app/appcast.xml", feedText());
    }

    std::string feedText(const std::string& secondSignature = "", std::int64_t secondLength = 28) {
        return R"(<?xml version="1.0" encoding="utf-8"?>
<rss version="2.0" xmlns:sparkle="http://www.andymatuschak.org/xml-namespaces/sparkle"><channel><title>App</title>
<item><title>App 2</title><sparkle:version>2</sparkle:version><sparkle:releaseNotesLink>notes/2.html</sparkle:releaseNotesLink>
<enclosure url="https://dl.example.org/app/App-2.zip" length=")" +
               std::to_string(secondLength) + R"(" type="application/octet-stream" sparkle:edSignature=")" +
               (secondSignature.empty() ? signatureOf("archive two, a little longer") : secondSignature) + R"("/></item>
<item><title>App 1</title><sparkle:version>1</sparkle:version>
<enclosure url="https://dl.example.org/app/App-1.zip" length="11" type="application/octet-stream" sparkle:edSignature=")" +
               signatureOf("archive one") + R"("/>
<enclosure url="https://mirror.example.net/App-1.zip" length="11"/></item>
</channel></rss>)";
    }

    /// Runs `work` on its own thread and moves virtual time to each sleep's deadline until it is done.
    template <class F> auto inVirtualTime(F&& work) {
        auto done = std::async(std::launch::async, std::forward<F>(work));
        while (done.wait_for(std::chrono::seconds(0)) != std::future_status::ready)
            if (clock->waitForSleepers(1, std::chrono::milliseconds(20)))
                clock->advanceToNextDeadline();
        return done.get();
    }

    CloudflareError failure(auto&& call) {
        try {
            call();
        } catch (const CloudflareError& e) {
            return e;
        }
        ADD_FAILURE() << "no CloudflareError";
        return CloudflareError::blocked("none");
    }

    std::vector<std::string> bucketFiles(const std::string& bucket) {
        std::vector<std::string> out;
        std::error_code ec;
        for (fs::recursive_directory_iterator it(root / bucket, ec), end; !ec && it != end; it.increment(ec))
            if (it->is_regular_file())
                out.push_back(fs::relative(it->path(), root / bucket).string());
        std::sort(out.begin(), out.end());
        return out;
    }
};

} // namespace qm::cloudflare_test
