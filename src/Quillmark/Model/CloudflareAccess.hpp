#pragma once

#include "Cloudflare/CloudflareAuthorizing.hpp"
#include "Cloudflare/CloudflareGrant.hpp"
#include "Cloudflare/CloudflareSetup.hpp"
#include "Platform/Url/Url.hpp"
#include "Quillmark/Model/AppEnvironment.hpp"

#include <chrono>
#include <memory>
#include <string>
#include <string_view>

// How the settings sheets, the connect sheet and the hosting guide reach Cloudflare: the browser sign-in and the
// set-up driver for a grant, live or simulated as the environment says (the R2 client for a connection check is
// makeR2Host in UploadClients.hpp), the folder an app gets on a new address, and the dashboard's deep links.
namespace qm {

/// What the sign-in asks Cloudflare to allow: making buckets, making API tokens and reading the list of domains.
inline constexpr std::string_view cloudflareScopes = "workers-r2.write account-api-tokens.write zone.read";
/// The identifier Quillmark is registered under with Cloudflare's sign-in (a setting of the build).
std::string_view cloudflareClientID();

/// The pause of a simulated Cloudflare call, so that every step of a simulated set-up can be seen.
inline constexpr auto simulatedCloudflareDelay = std::chrono::milliseconds(400);

/// The browser sign-in: the simulated account when the environment simulates Cloudflare, else Cloudflare's own
/// sign-in with Quillmark's client identifier and scopes. Main thread only.
std::shared_ptr<CloudflareAuthorizing> makeCloudflareAuthorizer(const AppEnvironment& env);

/// The set-up driver acting with a grant. Simulated: the simulated account, its buckets seen by a simulated R2
/// store on the same folder (no step delay) and the simulated web, retrying every 0.1 s. Live: Cloudflare's API
/// with the grant, live R2 clients for the keys it makes, the environment's web reader, retrying every 5 s.
/// Both check a new key up to 12 times and the address up to 60 times. Main thread only.
CloudflareSetup makeCloudflareSetup(const AppEnvironment& env, const CloudflareGrant& grant);

/// The folder that holds an app's files on a new Cloudflare address: the file-safe, lower-cased form of the
/// first name, else of the second (such as the bundle identifier), else "app".
std::string cloudflareFolderName(std::string_view first, std::string_view second);

/// The dashboard's page for adding a domain to the account.
const Url& cloudflareAddSiteURL();
/// The account's R2 overview.
const Url& cloudflareR2OverviewURL();
/// The account's R2 API tokens.
const Url& cloudflareR2TokensURL();

} // namespace qm
