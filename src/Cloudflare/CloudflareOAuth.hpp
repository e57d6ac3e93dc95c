#pragma once

#include "Cloudflare/CloudflareAuthorizing.hpp"
#include "Diagnostics/DiagnosticLog.hpp"
#include "Platform/Concurrency/Clock.hpp"
#include "Platform/Http/HTTPTransport.hpp"

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace qm {

/// The browser sign-in: OAuth 2.0 authorization code with PKCE (S256), the redirect coming back to a loopback
/// listener on 127.0.0.1. Holds no state between calls; every sign-in makes its own state, verifier and listener.
class CloudflareOAuth final : public CloudflareAuthorizing {
public:
    using Fields = std::vector<std::pair<std::string, std::string>>;

    /// The fixed port of the redirect; a system-chosen port when it can't be bound.
    static constexpr std::uint16_t loopbackPort = 8976;
    /// "https://dash.cloudflare.com", under which "oauth2/auth", "oauth2/token" and "oauth2/revoke" lie.
    static const Url& defaultBase();

    /// `port` is the first port tried (tests pass their own); `clock` dates the grant's expiry.
    CloudflareOAuth(std::string clientID, std::string scopes, std::shared_ptr<HTTPTransport> transport, Clock& clock,
                    Url base = defaultBase(), std::uint16_t port = loopbackPort,
                    DiagnosticLog log = DiagnosticLog("cloudflare"));

    CloudflareGrant signIn(const Opener& open, std::stop_token stop) override;
    void revoke(const CloudflareGrant& grant, std::stop_token stop) override;

    /// Opens the address with the desktop's default browser through xdg-open, as one argument, never through a
    /// shell; returns at once.
    static Opener systemOpener();

    /// 48 random bytes in the URL-safe Base64 alphabet without "=": 64 characters.
    static std::string randomToken();
    /// The S256 challenge of a verifier: 43 characters.
    static std::string challenge(std::string_view verifier);
    /// "name=value" pairs joined by "&", each value percent-encoded except letters, digits and "-._~".
    static std::string formEncoded(const Fields& fields);
    /// The same escaping for one value.
    static std::string percentEncoded(std::string_view value);

    /// The address the browser opens.
    Url authorizeURL(std::string_view redirect, std::string_view state, std::string_view challenge) const;
    /// Posts a form to the base plus `path`; the transport's failure is thrown unchanged.
    HTTPTransport::Answer postForm(std::string_view path, const Fields& fields, std::stop_token stop) const;
    /// The token request; fails with network or signInFailed.
    CloudflareGrant exchange(const std::string& code, const std::string& redirect, const std::string& verifier,
                             std::stop_token stop) const;
    /// A grant from the token endpoint's answer; fails with signInFailed. The entry point for its bytes.
    static CloudflareGrant grantFromAnswer(int status, std::string_view body, Clock::TimePoint now);

private:
    Url endpoint(std::string_view path) const;

    std::string clientID_;
    std::string scopes_;
    std::shared_ptr<HTTPTransport> transport_;
    Clock* clock_;
    Url base_;
    std::uint16_t port_;
    DiagnosticLog log_;
};

} // namespace qm
