/*
 * Builds the FTP and R2 clients from the environment and one account's settings. A simulated root
 * in the environment selects a simulated host; otherwise the live client is put together here with
 * its transport and sizes. Where a login is needed, a typed secret becomes a fixed login and
 * anything else a provider that asks the store when called.
 */
#include "Quillmark/Model/UploadClients.hpp"

#include "Diagnostics/Redactor.hpp"
#include "Hosting/CurlFTPClient.hpp"
#include "Hosting/FTPLogin.hpp"
#include "Hosting/LiveR2Client.hpp"
#include "Hosting/ProcessCurlRunner.hpp"
#include "Hosting/SimulatedFTP.hpp"
#include "Hosting/SimulatedR2.hpp"
#include "Platform/Http/CurlHTTPTransport.hpp"
#include "Platform/Text/Text.hpp"
#include "Quillmark/Model/StoredFTPLogin.hpp"
#include "Quillmark/Model/StoredR2Credentials.hpp"

#include <chrono>

namespace qm {

namespace {

constexpr auto simulatedStepDelay = std::chrono::milliseconds(250);
constexpr std::int64_t multipartThreshold = 104857600; // 100 MiB
// S3 multipart uploads allow 10,000 parts, so 16 MiB parts reach about 156 GiB. An object of 100
// MiB would make seven parts: six full ones and one of 4 MiB.
constexpr std::int64_t partSize = 16777216;            // 16 MiB

/// A StoredFTPLogin that keeps its store alive for as long as the client holds the login.
class SharedStoreFTPLogin final : public FTPLoginProviding {
public:
    // The store must not be null, since it is dereferenced here.
    SharedStoreFTPLogin(FTPUploadSettings settings, std::shared_ptr<const SecretStore> store)
        : store_(std::move(store)), login_(std::move(settings), *store_) {}
    FTPLogin loadLogin() override { return login_.loadLogin(); }

private:
    // Must stay declared before login_: members are initialised in this order, so the store is in
    // place when login_ takes its address, and it is released after login_ is gone.
    std::shared_ptr<const SecretStore> store_;
    StoredFTPLogin login_;
};

} // namespace

std::shared_ptr<FTPClient> makeFTPClient(const AppEnvironment& env, const FTPUploadSettings& settings,
                                         const std::optional<std::string>& typedPassword) {
    // Decided before any password is looked at, so the simulated server works without one.
    if (env.simulatedFTPRoot)
        return std::make_shared<SimulatedFTP>(*env.simulatedFTPRoot, settings.server, simulatedStepDelay, *env.clock);
    std::shared_ptr<FTPLoginProviding> login;
    // The password is used exactly as typed, spaces included, unlike the R2 secret below. An empty
    // one falls back to the store.
    if (typedPassword && !typedPassword->empty()) {
        Redactor::registerSecret(*typedPassword);
        login = std::make_shared<StaticFTPLogin>(FTPLogin{settings.user, *typedPassword});
    } else {
        login = std::make_shared<SharedStoreFTPLogin>(settings, env.ftpPasswords);
    }
    return std::make_shared<CurlFTPClient>(settings.server, settings.port, settings.security, std::move(login),
                                           std::make_shared<ProcessCurlRunner>(ProcessCurlRunner::systemCurl));
}

std::shared_ptr<const R2Host> makeR2Host(const AppEnvironment& env, const R2UploadSettings& settings,
                                         const std::optional<std::string>& typedSecret) {
    // The simulated bucket and the live one need the same secret, so both refuse alike when it is missing.
    std::shared_ptr<const R2CredentialProviding> credentials;
    // A secret of nothing but white space becomes empty here and so falls back to the stored one.
    // The key id comes from the settings either way.
    const std::string secret = typedSecret ? text::trimmed(*typedSecret) : std::string();
    if (!secret.empty())
        credentials = std::make_shared<StaticR2Credentials>(R2Credentials{settings.keyID, secret});
    else
        credentials = std::make_shared<StoredR2Credentials>(settings.keyID, env.r2Secrets);
    if (env.simulatedCloudflareRoot) {
        auto simulated = std::make_shared<SimulatedR2>(*env.simulatedCloudflareRoot, simulatedStepDelay, env.clock);
        simulated->credentials = std::move(credentials);
        return simulated;
    }
    // The fields are filled in before the client is returned as a pointer to const, through which
    // callers can't assign them.
    auto client = std::make_shared<LiveR2Client>();
    client->credentials = std::move(credentials);
    client->accountID = settings.accountID;
    client->transport = std::make_shared<CurlHTTPTransport>();
    // Signed S3 requests carry their time and are refused when it is too far off, so the live
    // client goes by the system clock and not the environment's clock.
    client->now = [] { return time::toTimestamp(std::chrono::system_clock::now()); };
    client->multipartThreshold = multipartThreshold;
    client->partSize = partSize;
    return client;
}

} // namespace qm
