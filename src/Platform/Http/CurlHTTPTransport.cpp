#include "Platform/Http/CurlHTTPTransport.hpp"

#include "Platform/Http/CurlTransfer.hpp"

namespace qm {

HTTPTransport::Answer CurlHTTPTransport::send(const HTTPRequest& request, const HTTPBody& body,
                                              const HTTPProgress& progress, std::stop_token stop) {
    Answer answer;
    answer.response = curl::perform({
        .request = request,
        .body = body,
        .options = options_,
        .followRedirects = false,
        .onData = [&](std::string_view bytes) { answer.body.insert(answer.body.end(), bytes.begin(), bytes.end()); },
        .progress = progress,
        .stop = std::move(stop),
    });
    return answer;
}

} // namespace qm
