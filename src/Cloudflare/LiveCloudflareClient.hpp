#pragma once

#include "Cloudflare/CloudflareError.hpp"
#include "Cloudflare/CloudflareGrant.hpp"
#include "Cloudflare/CloudflareHost.hpp"
#include "Diagnostics/DiagnosticLog.hpp"
#include "Platform/Http/HTTPTransport.hpp"
#include "Platform/Json/Json.hpp"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace qm {

/// Cloudflare's REST API (v4) for one grant. Keeps no state between calls, never refreshes the grant and never
/// retries. Thread-safe: a plain value whose fields never change.
class LiveCloudflareClient final : public CloudflareHost {
public:
    using Now = std::function<std::chrono::system_clock::time_point()>;

    /// What a request got back, whatever its status.
    struct Reply {
        int status = 0;
        Bytes body;
    };

    /// "https://api.cloudflare.com/client/v4".
    static const Url& defaultBase();
    /// The log of category "cloudflare"; the only lines are about keys that couldn't be deleted.
    static const DiagnosticLog& processLog();

    LiveCloudflareClient(
        CloudflareGrant grant, std::shared_ptr<HTTPTransport> transport, Url base = defaultBase(),
        Now now = [] { return std::chrono::system_clock::now(); }, DiagnosticLog log = processLog());

    std::vector<CloudflareAccount> listAccounts(std::stop_token stop) override;
    std::vector<CloudflareZone> listZones(std::stop_token stop) override;
    void makeBucket(const std::string& name, const std::string& account, std::stop_token stop) override;
    std::vector<std::string> listBuckets(const std::string& account, std::stop_token stop) override;
    std::vector<std::string> listBucketDomains(const std::string& bucket, const std::string& account,
                                               std::stop_token stop) override;
    bool isDomainAttached(const std::string& domain, const std::string& bucket, const std::string& account,
                          std::stop_token stop) override;
    void attachDomain(const std::string& domain, const std::string& zoneID, const std::string& bucket,
                      const std::string& account, std::stop_token stop) override;
    /// When the create's answer is lost (no answer, a cut-off or unreadable one, a status that isn't
    /// Cloudflare's refusal), the token of that name is looked up and deleted before the error is thrown.
    CloudflareKey makeUploadKey(const std::string& name, const std::string& bucket, const std::string& account,
                                std::stop_token stop) override;
    void deleteUploadKey(const std::string& id, const std::string& account, std::stop_token stop) override;
    bool addressAnswers(const std::string& domain, std::stop_token stop) override;

    /// The one way every API operation reaches Cloudflare: fails with signInExpired (nothing sent) once the grant
    /// has expired, and with network when nothing HTTP came back.
    Reply request(std::string_view method, std::string_view path, std::optional<std::string_view> query,
                  const std::optional<json::Json>& body, std::stop_token stop) const;
    /// The error an unsuccessful answer means; the R2 signals (code 10042, "enable R2") come before any status.
    static CloudflareError makeError(int status, std::string_view body);
    /// Every byte outside A-Z, a-z, 0-9 and "-._~" percent-encoded.
    static std::string pathSegment(std::string_view text);

    /// The most pages listBuckets asks for.
    static constexpr int maximumPages = 50;
    /// The most pages listZones asks for: 50,000 zones, far above any real account. A listing that would go on
    /// past it is incomplete, and an incomplete listing fails rather than leave a domain out.
    static constexpr int maximumZonePages = 1000;

    /// The most pages of the account's API tokens a clean-up reads (an account holds at most 500).
    static constexpr int maximumTokenPages = 20;

private:
    /// After a create whose answer was lost: deletes every token of that exact name, or logs the name (never a
    /// value) where the look-up or a deletion fails.
    void removeLostKey(const std::string& name, const std::string& account) const;

    CloudflareGrant grant_;
    std::shared_ptr<HTTPTransport> transport_;
    Url base_;
    Now now_;
    DiagnosticLog log_;
};

} // namespace qm
