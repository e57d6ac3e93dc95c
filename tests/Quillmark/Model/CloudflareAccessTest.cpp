#include "ModelHarness.hpp"

#include "Cloudflare/CloudflareOAuth.hpp"
#include "Cloudflare/LiveCloudflareClient.hpp"
#include "Cloudflare/SimulatedCloudflare.hpp"
#include "Hosting/LiveR2Client.hpp"
#include "Hosting/R2Error.hpp"
#include "Hosting/S3rverPeer.hpp"
#include "Hosting/SimulatedR2.hpp"
#include "Platform/Http/CurlHTTPTransport.hpp"
#include "Platform/Keychain/SecretServiceKeychain.hpp"
#include "Quillmark/Model/CloudflareAccess.hpp"
#include "Quillmark/Model/KeychainSecretStore.hpp"
#include "Quillmark/Model/StoredR2Credentials.hpp"
#include "fakes/PrivateSecretService.hpp"
#include "fakes/Thrown.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <future>

namespace qm::testing {
namespace {

TEST(CloudflareFolderName, FileSafeLowerCaseWithFallbacks) {
    struct Case {
        std::string first, second, folder;
    };
    const std::vector<Case> cases{
        {"Pebble", "com.example.pebble", "pebble"},
        {"Pebble Pro", "", "pebble-pro"},
        {"  My -- App!  ", "", "my-app"},
        {"ペブル", "com.example.Pebble", "com.example.pebble"},
        {"ペブル", "", "app"},
        {"...", "---", "app"},
        {"../../etc", "", "etc"},
        {std::string(100, 'A'), "", std::string(64, 'a')},
    };
    for (const auto& c : cases)
        EXPECT_EQ(cloudflareFolderName(c.first, c.second), c.folder) << c.first << " / " << c.second;
}

TEST(CloudflareDashboardLinks, DeepLinksOnTheDashboardRoot) {
    EXPECT_EQ(cloudflareAddSiteURL().text(), "https://dash.cloudflare.com/?to=/:account/add-site");
    EXPECT_EQ(cloudflareR2OverviewURL().text(), "https://dash.cloudflare.com/?to=/:account/r2/overview");
    EXPECT_EQ(cloudflareR2TokensURL().text(), "https://dash.cloudflare.com/?to=/:account/r2/api-tokens");
    EXPECT_EQ(&cloudflareAddSiteURL(), &cloudflareAddSiteURL()) << "made once";
}

TEST(CloudflareFactories, TheEnvironmentChoosesLiveOrSimulated) {
    ModelHarness h;
    AppEnvironment live = h.env();
    live.simulatedCloudflareRoot.reset();
    const CloudflareGrant grant("factory-test-grant-0001", h.clock->now() + std::chrono::hours(1));

    EXPECT_NE(std::dynamic_pointer_cast<SimulatedCloudflare>(makeCloudflareAuthorizer(h.env())), nullptr);
    EXPECT_NE(std::dynamic_pointer_cast<CloudflareOAuth>(makeCloudflareAuthorizer(live)), nullptr);

    const CloudflareSetup simulated = makeCloudflareSetup(h.env(), grant);
    EXPECT_NE(std::dynamic_pointer_cast<SimulatedCloudflare>(simulated.host), nullptr);
    EXPECT_EQ(simulated.retryDelay, std::chrono::milliseconds(100));
    const CloudflareSetup real = makeCloudflareSetup(live, grant);
    EXPECT_NE(std::dynamic_pointer_cast<LiveCloudflareClient>(real.host), nullptr);
    EXPECT_EQ(real.retryDelay, std::chrono::seconds(5));
    for (const auto* s : {&simulated, &real}) {
        EXPECT_EQ(s->keyAttempts, 12);
        EXPECT_EQ(s->addressAttempts, 60);
        EXPECT_EQ(s->clock, h.clock.get());
        EXPECT_TRUE(s->web.fetcher && s->web.downloader);
    }
    const auto storage = real.storage(R2UploadSettings{"0123456789abcdef0123456789abcdef", "b", "k", true},
                                      R2Credentials{"k", "storage-secret-0001"});
    const auto client = std::dynamic_pointer_cast<const LiveR2Client>(storage);
    ASSERT_NE(client, nullptr);
    EXPECT_EQ(client->credentials->loadCredentials(), (R2Credentials{"k", "storage-secret-0001"}));
    EXPECT_EQ(client->multipartThreshold, 100 * 1024 * 1024);
    EXPECT_EQ(client->partSize, 16 * 1024 * 1024);
}

TEST(CloudflareFactories, TheSimulatedDriverAndItsStorageShareOneAccount) {
    ModelHarness h;
    const CloudflareSetup setup =
        makeCloudflareSetup(h.env(), CloudflareGrant("factory-test-grant-0002", h.clock->now()));
    // Every simulated Cloudflare call pauses on the clock, so the account can be watched step by step.
    auto made = std::async(std::launch::async,
                           [&] { setup.host->makeBucket("shared-bucket", SimulatedCloudflare::defaultAccountID, {}); });
    ASSERT_TRUE(h.clock->waitForSleepers(1));
    EXPECT_EQ(h.clock->sleepers().front().duration, std::chrono::milliseconds(400));
    h.clock->advanceToNextDeadline();
    made.get();

    const auto store = setup.storage(
        R2UploadSettings{SimulatedCloudflare::defaultAccountID, "shared-bucket", "k", true}, R2Credentials{"k", "s"});
    ASSERT_NE(std::dynamic_pointer_cast<const SimulatedR2>(store), nullptr);
    EXPECT_TRUE(store->listObjects("shared-bucket", "", 50, {}).empty()) << "the bucket the driver made, at once";
    EXPECT_EQ(h.clock->sleeperCount(), 0u) << "the storage inside the driver doesn't pause";
    EXPECT_TRUE(fakes::thrown<R2Error>([&] { store->listObjects("no-such-bucket", "", 50, {}); }));
}

TEST(CloudflareFactories, ATypedSecretIsTrimmedAndABlankOneMeansTheStoredSecret) {
    ModelHarness h;
    AppEnvironment live = h.env();
    live.simulatedCloudflareRoot.reset();
    const R2UploadSettings settings{"0123456789abcdef0123456789abcdef", "b", "fedcba9876543210fedcba9876543210", true};
    auto credentials = [&](std::optional<std::string> typed) {
        const auto client = std::dynamic_pointer_cast<const LiveR2Client>(makeR2Host(live, settings, typed));
        return client->credentials;
    };
    EXPECT_EQ(credentials(" \tpasted-secret-0001\r\n")->loadCredentials(),
              (R2Credentials{settings.keyID, "pasted-secret-0001"}));
    for (const auto& none :
         {std::optional<std::string>(), std::optional<std::string>(""), std::optional<std::string>(" \n")}) {
        const auto stored = credentials(none);
        const auto missing = fakes::thrown<R2Error>([&] { stored->loadCredentials(); });
        ASSERT_TRUE(missing);
        EXPECT_STREQ(missing->what(), "The secret for access key fedcba9876543210fedcba9876543210 isn't in your "
                                      "Keychain. Enter it again in App Settings.");
        live.r2Secrets->save("stored-secret-0001", settings.keyID);
        EXPECT_EQ(stored->loadCredentials().secretAccessKey, "stored-secret-0001") << "read afresh, not rebuilt";
        live.r2Secrets->remove(settings.keyID);
    }
    const auto simulated = makeR2Host(h.env(), settings, "typed-secret-0001");
    EXPECT_NE(std::dynamic_pointer_cast<const SimulatedR2>(simulated), nullptr);
}

TEST(CloudflareFactories, ASavedR2SecretLosesTheWhiteSpaceAroundIt) {
    ModelHarness h;
    Project project = placedProject(h, "Pebble", "https://updates.example.org/pebble/");
    project.r2 = R2UploadSettings{"0123456789abcdef0123456789abcdef", "b", "fedcba9876543210fedcba9876543210", true};
    h.run(h->saveUploadSettings(project, AppModel::NewR2Secret{"  saved-secret-0001\n", project.r2->keyID}));
    EXPECT_EQ(h.env().r2Secrets->read(project.r2->keyID), "saved-secret-0001");

    // A blank secret keeps the stored one.
    h.run(h->saveUploadSettings(project, AppModel::NewR2Secret{" \n", project.r2->keyID}));
    EXPECT_EQ(h.env().r2Secrets->read(project.r2->keyID), "saved-secret-0001");
}

/// The stored credentials against the real Secret Service and a real S3 server: a missing secret fails each
/// request, and one saved later is used by the same client.
TEST(StoredR2CredentialsLive, AClientFindsASecretSavedAfterItWasMade) {
    if (auto reason = fakes::privateSecretServiceSkipReason(); !reason.empty())
        GTEST_SKIP() << reason;
    SecretServiceKeychain keychain;
    auto store = std::make_shared<KeychainSecretStore>(KeychainSecretStore::r2Secrets(keychain));
    store->remove("S3RVER");
    fakes::S3rverPeer s3rver({"releases"});
    LiveR2Client client = fakes::loopbackClient(s3rver.endpoint(), std::make_shared<CurlHTTPTransport>());
    client.credentials = std::make_shared<StoredR2Credentials>("S3RVER", store);

    const auto missing = fakes::thrown<R2Error>([&] { client.listObjects("releases", "", 50, {}); });
    ASSERT_TRUE(missing);
    EXPECT_EQ(missing->kind(), R2Error::Kind::accessKeyMissing);

    store->save("S3RVER", "S3RVER");
    EXPECT_TRUE(client.listObjects("releases", "", 50, {}).empty());
    // Other test programs share this Secret Service and keep keys of their own under the same service.
    const auto accounts = keychain.accounts(std::string(KeychainSecretStore::r2Service));
    EXPECT_NE(std::find(accounts.begin(), accounts.end(), "S3RVER"), accounts.end());
    store->remove("S3RVER");
}

} // namespace
} // namespace qm::testing
