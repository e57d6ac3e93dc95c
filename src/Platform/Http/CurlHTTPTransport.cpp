/*
 * Runs one blocking transfer through curl::perform and gathers the body in memory, while status
 * and headers come back as perform's result. Nothing is kept between calls except the options.
 */
#include "Platform/Http/CurlHTTPTransport.hpp"

#include "Platform/Http/CurlTransfer.hpp"
#include "Platform/Http/HTTPFetchError.hpp"

namespace qm {

HTTPTransport::Answer CurlHTTPTransport::send(const HTTPRequest& request, const HTTPBody& body,
                                              const HTTPProgress& progress, std::stop_token stop) {
    Answer answer;
    answer.response = curl::perform({
        .request = request,
        .body = body,
        .options = options_,
        .followRedirects = false,
        .onData =
            [&](std::string_view bytes) {
                // Subtracting avoids overflow, since the kept size never passes the limit. Exactly
                // the limit is accepted; one byte more throws, and perform rethrows it.
                if (bytes.size() > options_.answerLimit - answer.body.size()) {
                    throw HTTPFetchError(HTTPFetchError::Kind::tooLarge);
                }
                answer.body.insert(answer.body.end(), bytes.begin(), bytes.end());
            },
        .progress = progress,
        .stop = std::move(stop),
    });
    return answer;
}

} // namespace qm
