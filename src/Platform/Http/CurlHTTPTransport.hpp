#pragma once

#include "Platform/Http/CurlOptions.hpp"
#include "Platform/Http/HTTPTransport.hpp"

namespace qm {

/// The HTTP transport on libcurl. Redirects are returned, not followed; a file body is streamed from disk and
/// progress reported as a running total; an answer's body is kept up to `CurlOptions::answerLimit`. One instance
/// serves concurrent requests.
class CurlHTTPTransport final : public HTTPTransport {
public:
    explicit CurlHTTPTransport(CurlOptions options = {}) : options_(std::move(options)) {}

    Answer send(const HTTPRequest& request, const HTTPBody& body, const HTTPProgress& progress,
                std::stop_token stop) override;

private:
    CurlOptions options_;
};

} // namespace qm
