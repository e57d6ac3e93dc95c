/*
 * Builds the objects that sign in to Cloudflare and set up hosting there, either live or
 * simulated. The choice rests on whether the environment has a simulated Cloudflare root, and both
 * factories test it the same way, so sign-in and setup agree when given the same environment. Also
 * here are the choice of a folder name and the dashboard links, which are built from a root that
 * can be replaced at compile time.
 */
#include "Quillmark/Model/CloudflareAccess.hpp"

#include "Cloudflare/CloudflareOAuth.hpp"
#include "Cloudflare/LiveCloudflareClient.hpp"
#include "Cloudflare/SimulatedCloudflare.hpp"
#include "Cloudflare/SimulatedWeb.hpp"
#include "Hosting/LiveR2Client.hpp"
#include "Hosting/R2CredentialProviding.hpp"
#include "Hosting/SimulatedR2.hpp"
#include "Platform/Http/CurlFetcher.hpp"
#include "Platform/Http/CurlHTTPTransport.hpp"
#include "Platform/Text/Text.hpp"
#include "Platform/Time/Timestamp.hpp"
#include "Quillmark/Model/SimulatedFTPSites.hpp"
#include "ReleaseCore/Records/ReleaseNaming.hpp"

#ifndef QM_CLOUDFLARE_CLIENT_ID
// Applies only when the build doesn't define its own value, as does the dashboard root below.
#define QM_CLOUDFLARE_CLIENT_ID "00000000000000000000000000000000"
#endif
#ifndef QM_CLOUDFLARE_DASHBOARD
#define QM_CLOUDFLARE_DASHBOARD "https://dash.cloudflare.com/"
#endif

namespace qm {

namespace {

constexpr auto liveRetryDelay = std::chrono::seconds(5);
constexpr auto simulatedRetryDelay = std::chrono::milliseconds(100);
// Both modes get the same attempt counts; only the delay differs, 5 seconds live against 100
// milliseconds simulated.
constexpr int keyAttempts = 12;
constexpr int addressAttempts = 60;
constexpr std::int64_t multipartThreshold = 104857600; // 100 MiB
// S3-style storage refuses parts under 5 MiB, except the last, so this can't be lowered freely. At
// this size, 100 MiB divides into six full parts and a last one of 4 MiB.
constexpr std::int64_t partSize = 16777216;            // 16 MiB

/// The dashboard's root with the deep link's query right after its "/". A root that doesn't make an address
/// falls back to Cloudflare's own, so the links are always addresses.
Url dashboardLink(std::string_view query) {
    std::string root = QM_CLOUDFLARE_DASHBOARD;
    if (!root.ends_with('/'))
        root += '/';
    if (auto url = Url::parse(root + std::string(query)))
        return *url;
    // The result is dereferenced unchecked, so `query` must form a valid address after this root;
    // the callers below pass fixed literals.
    return *Url::parse("https://dash.cloudflare.com/" + std::string(query));
}

} // namespace

std::string_view cloudflareClientID() {
    return QM_CLOUDFLARE_CLIENT_ID;
}

std::shared_ptr<CloudflareAuthorizing> makeCloudflareAuthorizer(const AppEnvironment& env) {
    if (env.simulatedCloudflareRoot)
        return std::make_shared<SimulatedCloudflare>(*env.simulatedCloudflareRoot, simulatedCloudflareDelay,
                                                     *env.clock);
    return std::make_shared<CloudflareOAuth>(std::string(cloudflareClientID()), std::string(cloudflareScopes),
                                             std::make_shared<CurlHTTPTransport>(), *env.clock);
}

// `grant` matters only in the live branch.
CloudflareSetup makeCloudflareSetup(const AppEnvironment& env, const CloudflareGrant& grant) {
    CloudflareSetup setup;
    // A plain pointer: the environment's clock must outlive the setup. The functions stored in the
    // setup hold shared ownership instead.
    setup.clock = env.clock.get();
    setup.keyAttempts = keyAttempts;
    setup.addressAttempts = addressAttempts;
    // Host, storage and web all work on the same simulated state, so files put in storage can be
    // found by the web checks. The simulated FTP sites join that web only when the environment has
    // both an FTP root and a store; otherwise the list of sites is empty.
    if (env.simulatedCloudflareRoot) {
        const auto root = *env.simulatedCloudflareRoot;
        auto cloudflare = std::make_shared<SimulatedCloudflare>(root, simulatedCloudflareDelay, *env.clock);
        setup.host = cloudflare;
        // Settings and credentials are ignored here. The root is captured by value because this
        // function runs after the setup is returned, when `env` may be gone.
        setup.storage = [root, clock = env.clock](const R2UploadSettings&,
                                                  const R2Credentials&) -> std::shared_ptr<const R2Host> {
            return std::make_shared<SimulatedR2>(root, Clock::Duration::zero(), clock);
        };
        // The same web the live checks read: an app moved from the simulated FTP server reads its files there.
        setup.web = CloudflareSetup::Web::of(std::make_shared<SimulatedWeb>(
            *cloudflare, env.simulatedFTPRoot && env.store ? simulatedFTPSites(env.store, *env.simulatedFTPRoot)
                                                           : SimulatedWeb::Sites{}));
        setup.retryDelay = simulatedRetryDelay;
        return setup;
    }
    // Shares ownership of the clock, as the client and the storage function keep copies of this
    // after the call ends.
    auto now = [clock = env.clock] { return clock->now(); };
    setup.host = std::make_shared<LiveCloudflareClient>(grant, std::make_shared<CurlHTTPTransport>(),
                                                        LiveCloudflareClient::defaultBase(), now);
    // Each call builds a separate client with its own transport. It signs in with the R2
    // credentials it is given, not with the grant the host client uses.
    setup.storage = [now](const R2UploadSettings& settings,
                          const R2Credentials& credentials) -> std::shared_ptr<const R2Host> {
        auto client = std::make_shared<LiveR2Client>();
        client->credentials = std::make_shared<StaticR2Credentials>(credentials);
        client->accountID = settings.accountID;
        client->transport = std::make_shared<CurlHTTPTransport>();
        client->now = [now] { return time::toTimestamp(now()); };
        client->multipartThreshold = multipartThreshold;
        client->partSize = partSize;
        return client;
    };
    setup.web.fetcher = env.fetcher;
    // Gives null when the environment's fetcher can't download files, or when there is no fetcher.
    setup.web.downloader = std::dynamic_pointer_cast<FileDownloading>(env.fetcher);
    // If either role is missing, both are replaced, so fetching and downloading don't end up split
    // between the environment's fetcher and a new one.
    if (!setup.web.fetcher || !setup.web.downloader)
        setup.web = CloudflareSetup::Web::of(std::make_shared<CurlFetcher>());
    setup.retryDelay = liveRetryDelay;
    return setup;
}

// Tries the names in order and returns the first that still has characters after sanitizing and
// lowercasing. The second counts only when nothing is left of the first, and "app" is used when
// both come out empty, so the result is never empty.
std::string cloudflareFolderName(std::string_view first, std::string_view second) {
    for (const std::string_view name : {first, second}) {
        if (std::string safe = text::lowercased(ReleaseNaming::sanitize(name)); !safe.empty())
            return safe;
    }
    return "app";
}

const Url& cloudflareAddSiteURL() {
    // Built once, on the first call, and kept for the program's life, so the returned reference
    // stays valid. `:account` is a placeholder the dashboard itself fills in, so no account ID is
    // needed here.
    static const Url url = dashboardLink("?to=/:account/add-site");
    return url;
}

const Url& cloudflareR2OverviewURL() {
    static const Url url = dashboardLink("?to=/:account/r2/overview");
    return url;
}

const Url& cloudflareR2TokensURL() {
    static const Url url = dashboardLink("?to=/:account/r2/api-tokens");
    return url;
}

} // namespace qm
