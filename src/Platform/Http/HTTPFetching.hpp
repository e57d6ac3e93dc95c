#pragma once

#include "Platform/Core/Error.hpp"
#include "Platform/Http/HTTPFetchError.hpp"
#include "Platform/Http/HTTPResponse.hpp"
#include "Platform/Url/Url.hpp"

#include <cstdint>
#include <stop_token>
#include <string>

namespace qm {

/// An HTTP reader that always asks the origin for a fresh copy (no cache, "Cache-Control: no-cache").
/// Any HTTP status is an answer, not an error: callers judge the status. Implementations are thread-safe.
class HTTPFetching {
public:
    struct Body {
        Bytes body;
        HTTPResponse response;
    };
    struct Digest {
        std::string sha256; ///< 64 lower-case hexadecimal digits
        std::int64_t length = 0;
        HTTPResponse response;
        /// The body went on past the limit: the read stopped there, and the digest and length cover what was read.
        bool cutOff = false;
    };

    virtual ~HTTPFetching() = default;

    /// GET of the address. Throws HTTPFetchError tooLarge as soon as the body grows beyond `limit` bytes
    /// (exactly `limit` is delivered), HTTPFetchError notHTTP, or the transport's Error.
    virtual Body fetch(const Url& url, std::int64_t limit, std::stop_token stop) = 0;
    /// HEAD of the address. Throws HTTPFetchError notHTTP or the transport's Error.
    virtual HTTPResponse head(const Url& url, std::stop_token stop) = 0;
    /// GET of the address, hashed as it arrives, never held whole. At most `limit` bytes are read: a longer body
    /// ends the read there, cut off. Throws HTTPFetchError notHTTP or the transport's Error.
    virtual Digest fetchDigest(const Url& url, std::int64_t limit, std::stop_token stop) = 0;
};

} // namespace qm
