#pragma once

#include <chrono>
#include <string>

namespace qm {

/// The result of the browser sign-in: the bearer token every API call sends, and when it stops working.
/// Held in memory for one setup, never stored.
class CloudflareGrant final {
public:
    using TimePoint = std::chrono::system_clock::time_point;

    /// Registers the token with the Redactor first, so it is replaced in every later log line.
    CloudflareGrant(std::string accessToken, TimePoint expires);

    const std::string& accessToken() const { return accessToken_; }
    TimePoint expires() const { return expires_; }

    friend bool operator==(const CloudflareGrant&, const CloudflareGrant&) = default;

private:
    std::string accessToken_;
    TimePoint expires_;
};

} // namespace qm
