#pragma once

#include "Platform/Http/CurlOptions.hpp"
#include "Platform/Http/HTTPBody.hpp"
#include "Platform/Http/HTTPRequest.hpp"
#include "Platform/Http/HTTPResponse.hpp"
#include "Platform/Http/HTTPTransport.hpp"

#include <functional>
#include <stop_token>
#include <string_view>

namespace qm::curl {

/// One libcurl transfer as the transport and the fetcher make it: http and https only, no cookies, no cache,
/// "User-Agent: Quillmark", the path sent as written, idle time-outs, TLS always verified.
struct Transfer {
    const HTTPRequest& request;
    const HTTPBody& body;
    const CurlOptions& options;
    /// Redirects are followed only to http and https addresses.
    bool followRedirects = false;
    /// Asks for every content encoding this curl decodes and hands onData the decoded bytes, as an update client
    /// gets them.
    bool decodeContent = false;
    /// Receives the body as it arrives. It may throw (a size limit): the transfer stops and the error is rethrown;
    /// StopReading ends the transfer without an error.
    std::function<void(std::string_view)> onData;
    HTTPProgress progress;
    std::stop_token stop;
};

/// Thrown by onData when it has read enough: the transfer ends there and perform returns the answer.
struct StopReading {};

/// Runs the transfer and returns the final answer's status and headers. Throws HTTPTransportError,
/// HTTPFetchError notHTTP, CancellationError, FileError for an unreadable file body, or what onData threw.
HTTPResponse perform(const Transfer& transfer);

} // namespace qm::curl
