#pragma once

#include <chrono>
#include <cstddef>
#include <filesystem>
#include <optional>

namespace qm {

/// How the libcurl transport and fetcher connect. TLS peers are always verified.
struct CurlOptions {
    /// Extra certificate authorities (a PEM file) trusted instead of the system's; tests pass their own CA here.
    /// Never read from the environment.
    std::optional<std::filesystem::path> certificateAuthorities;
    /// A request fails when it sends and receives nothing for this long, and when connecting takes longer.
    /// Never a limit on the whole transfer, so large uploads on slow lines still finish.
    std::chrono::seconds idleTimeout{60};
    /// The most bytes of one answer's body the transport keeps: API answers (S3 XML, Cloudflare's JSON) are far
    /// smaller, so a peer that sends more is cut off with HTTPFetchError tooLarge while the body arrives.
    std::size_t answerLimit = 4 * 1024 * 1024;
};

} // namespace qm
