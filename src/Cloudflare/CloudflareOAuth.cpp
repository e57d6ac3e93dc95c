/*
 * Signs a user in through the browser and trades the returned code for an access token. signIn
 * binds a loopback listener, opens the authorize address, waits for the redirect and passes its
 * code to exchange, whose answer grantFromAnswer turns into a grant or an error. Each sign-in
 * makes a fresh state, which the listener is given, and a fresh verifier, which leaves the process
 * only in the token request, after its hash went out in the authorize address. The redirect text
 * must be identical in both requests. A revoke that fails with an Error is logged, not thrown.
 */
#include "Cloudflare/CloudflareOAuth.hpp"
#include "Cloudflare/PercentEncoding.hpp"

#include "Cloudflare/CloudflareError.hpp"
#include "Cloudflare/LoopbackListener.hpp"
#include "Diagnostics/Redactor.hpp"
#include "Platform/Crypto/Base64.hpp"
#include "Platform/Crypto/Random.hpp"
#include "Platform/Crypto/Sha256.hpp"
#include "Platform/Json/Json.hpp"
#include "Platform/Text/Text.hpp"

#include <spawn.h>
#include <sys/wait.h>

#include <cmath>
#include <system_error>
#include <thread>

extern char** environ;

namespace qm {

namespace {

/// The fields of the token endpoint's answer; any of them may be absent.
struct TokenAnswer {
    std::optional<std::string> accessToken;
    std::optional<double> expiresIn;
    std::optional<std::string> errorDescription;
    std::optional<std::string> error;
};

/// A body that isn't such an object reads as an answer without fields.
TokenAnswer readTokenAnswer(std::string_view body) {
    // One throw, from the parser or from reading a field, drops all four fields. An HTML error
    // page sent with status 502 therefore ends as "HTTP 502" in grantFromAnswer.
    try {
        const json::Json value = json::parse(body);
        const json::Reader r(value);
        return {r.optional<std::string>("access_token"), r.optional<double>("expires_in"),
                r.optional<std::string>("error_description"), r.optional<std::string>("error")};
    } catch (const std::exception&) {
        return {};
    }
}

/// Stops the listener and ends its wait on every way out of a sign-in.
struct ListenerGuard {
    LoopbackListener& listener;
    ~ListenerGuard() {
        listener.stop();
        listener.finish(std::nullopt);
    }
};

} // namespace

const Url& CloudflareOAuth::defaultBase() {
    static const Url base = *Url::parse("https://dash.cloudflare.com");
    return base;
}

CloudflareOAuth::CloudflareOAuth(std::string clientID, std::string scopes, std::shared_ptr<HTTPTransport> transport,
                                 Clock& clock, Url base, std::uint16_t port, DiagnosticLog log)
    : clientID_(std::move(clientID)), scopes_(std::move(scopes)), transport_(std::move(transport)), clock_(&clock),
      base_(std::move(base)), port_(port), log_(std::move(log)) {}

CloudflareAuthorizing::Opener CloudflareOAuth::systemOpener() {
    return [](const Url& url) {
        std::string program = "xdg-open";
        std::string address = url.text();
        // posix_spawnp takes mutable character pointers and a null at the end, hence the local
        // strings instead of literals.
        char* argv[] = {program.data(), address.data(), nullptr};
        pid_t pid = 0;
        if (::posix_spawnp(&pid, "xdg-open", nullptr, nullptr, argv, environ) != 0)
            return;
        // Reaped in the background so the sign-in never waits for the browser.
        std::thread([pid] { ::waitpid(pid, nullptr, 0); }).detach();
    };
}

std::string CloudflareOAuth::randomToken() {
    // 48 is a multiple of 3, so the encoding comes out even: 48 / 3 * 4 = 64 characters, within
    // the 43 to 128 that PKCE allows for a verifier.
    return base64::encodeURLSafeUnpadded(randomBytes(48));
}

std::string CloudflareOAuth::challenge(std::string_view verifier) {
    // S256 hashes the verifier's text, not the random bytes behind it. The 32 digest bytes make 44
    // Base64 characters including one "=", so 43 without it.
    const Sha256Digest digest = Sha256::digest(verifier);
    return base64::encodeURLSafeUnpadded(std::string_view(reinterpret_cast<const char*>(digest.data()), digest.size()));
}

std::string CloudflareOAuth::percentEncoded(std::string_view value) {
    return percentEncodeUnreserved(value);
}

std::string CloudflareOAuth::formEncoded(const Fields& fields) {
    std::string out;
    for (const auto& [name, value] : fields) {
        if (!out.empty())
            out += '&';
        // Names go in unescaped, so they have to be plain words like the ones used here. A value
        // "a b" under the name "scope" gives scope=a%20b.
        out += name + "=" + percentEncoded(value);
    }
    return out;
}

Url CloudflareOAuth::endpoint(std::string_view path) const {
    Url url = base_;
    // Appended part by part, so each slash in the path separates two components: "oauth2/token"
    // adds "oauth2", then "token".
    for (std::string_view part : text::nonEmptyParts(path, '/'))
        url = url.appendingPathComponent(part);
    return url;
}

Url CloudflareOAuth::authorizeURL(std::string_view redirect, std::string_view state, std::string_view challenge) const {
    const Fields query{{"response_type", "code"},
                       {"client_id", clientID_},
                       {"redirect_uri", std::string(redirect)},
                       {"scope", scopes_},
                       {"state", std::string(state)},
                       {"code_challenge", std::string(challenge)},
                       {"code_challenge_method", "S256"}};
    return *Url::parse(endpoint("oauth2/auth").text() + "?" + formEncoded(query));
}

HTTPTransport::Answer CloudflareOAuth::postForm(std::string_view path, const Fields& fields,
                                                std::stop_token stop) const {
    HTTPRequest request(endpoint(path), "POST");
    request.timeout = std::chrono::seconds(60);
    request.setHeader("Content-Type", "application/x-www-form-urlencoded");
    const std::string body = formEncoded(fields);
    return transport_->send(request, HTTPBody::data(Bytes(body.begin(), body.end())), {}, stop);
}

CloudflareGrant CloudflareOAuth::grantFromAnswer(int status, std::string_view body, Clock::TimePoint now) {
    const TokenAnswer answer = readTokenAnswer(body);
    // Both conditions count: a 200 without an access token fails below, and so does a token that
    // comes with another status.
    if (status == 200 && answer.accessToken) {
        // The lifetime is someone else's number: keep it within a range a time point can hold.
        const double seconds = std::clamp(answer.expiresIn.value_or(3600.0), -1e9, 1e9);
        // An expires_in of 7200 ends the grant two hours after now. A missing one counts as one
        // hour, and a negative one gives a grant that has already run out.
        const auto lifetime = std::chrono::duration_cast<Clock::Duration>(std::chrono::duration<double>(seconds));
        return CloudflareGrant(*answer.accessToken, now + lifetime);
    }
    // The most telling text wins: the description, then the error code, then the bare status.
    if (answer.errorDescription)
        throw CloudflareError::signInFailed(*answer.errorDescription);
    if (answer.error)
        throw CloudflareError::signInFailed(*answer.error);
    throw CloudflareError::signInFailed("HTTP " + std::to_string(status));
}

CloudflareGrant CloudflareOAuth::exchange(const std::string& code, const std::string& redirect,
                                          const std::string& verifier, std::stop_token stop) const {
    HTTPTransport::Answer answer;
    try {
        // No client secret is sent. The verifier shows that this is the client that sent the
        // challenge, and client_id and redirect_uri repeat the values of the authorize request.
        answer = postForm("oauth2/token",
                          {{"grant_type", "authorization_code"},
                           {"code", code},
                           {"redirect_uri", redirect},
                           {"client_id", clientID_},
                           {"code_verifier", verifier}},
                          stop);
    } catch (const Error& e) {
        throw CloudflareError::network(e.what());
    }
    const std::string_view body(reinterpret_cast<const char*>(answer.body.data()), answer.body.size());
    return grantFromAnswer(answer.response.statusCode, body, clock_->now());
}

CloudflareGrant CloudflareOAuth::signIn(const Opener& open, std::stop_token stop) {
    const std::string state = randomToken();
    std::unique_ptr<LoopbackListener> listener;
    try {
        listener = LoopbackListener::bind(port_, state);
    } catch (const std::system_error&) {
        try {
            listener = LoopbackListener::bind(0, state);
        } catch (const std::system_error&) {
            throw CloudflareError::signInFailed("Quillmark couldn't listen for Cloudflare's answer on this Mac.");
        }
    }
    // Declared after the listener's owner, so it is destroyed first and its reference is still
    // valid.
    const ListenerGuard guard{*listener};
    // Built from the port really bound, which differs from port_ after the fallback to a
    // system-chosen one.
    const std::string redirect = "http://127.0.0.1:" + std::to_string(listener->port()) + "/callback";
    const std::string verifier = randomToken();
    // The listener is bound before the browser opens, so even an immediate redirect finds the port
    // open.
    open(authorizeURL(redirect, state, challenge(verifier)));

    const auto answer = listener->waitForAnswer(stop);
    if (!answer)
        throw CloudflareError::signInCancelled();
    // Looked at before the code, so an answer that carries both an error and a code fails.
    if (auto error = answer->find("error"); error != answer->end()) {
        auto description = answer->find("error_description");
        throw CloudflareError::signInFailed(description != answer->end() ? description->second : error->second);
    }
    if (auto code = answer->find("code"); code != answer->end())
        return exchange(code->second, redirect, verifier, stop);
    throw CloudflareError::signInFailed("Cloudflare's answer had no code in it.");
}

void CloudflareOAuth::revoke(const CloudflareGrant& grant, std::stop_token stop) {
    static constexpr std::string_view line = "Cloudflare didn't revoke the sign-in";
    try {
        const auto answer = postForm("oauth2/revoke", {{"token", grant.accessToken()}, {"client_id", clientID_}}, stop);
        const int status = answer.response.statusCode;
        if (status < 200 || status > 299)
            log_.notice(line, {{"status", std::to_string(status)}});
    } catch (const Error& e) {
        // The request carried the access token, so the error's text passes through the Redactor
        // before it is logged.
        log_.notice(line, {{"error", Redactor::redact(e.what())}});
    }
}

} // namespace qm
