#pragma once

#include "Platform/Core/Error.hpp"
#include "Platform/Http/HTTPBody.hpp"
#include "Platform/Http/HTTPRequest.hpp"
#include "Platform/Http/HTTPResponse.hpp"

#include <cstdint>
#include <functional>
#include <stop_token>

namespace qm {

/// Called with the running total of body bytes sent so far (never an increment); may come from any thread.
using HTTPProgress = std::function<void(std::int64_t)>;

/// Sends one fully built request to a web API. Knows nothing of signing or formats, never retries and never
/// judges the status: every answer is returned. Implementations are thread-safe.
class HTTPTransport {
public:
    struct Answer {
        Bytes body;
        HTTPResponse response;
    };

    virtual ~HTTPTransport() = default;

    /// Throws HTTPTransportError when the request fails (no connection, idle time-out, TLS), HTTPFetchError
    /// notHTTP when the answer isn't HTTP and tooLarge when its body outgrows the transport's bound, CancellationError
    /// when `stop` is requested, and FileError when a file body can't be read.
    virtual Answer send(const HTTPRequest& request, const HTTPBody& body, const HTTPProgress& progress,
                        std::stop_token stop) = 0;
};

} // namespace qm
