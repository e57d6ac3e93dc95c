/*
 * Guesses the kind of host from its name and answer headers, and decides whether an answer means
 * that a file is missing. The tests run in a fixed order and the first match wins, so a caching
 * network is recognised before the storage behind it.
 */
#include "Appcast/HostKind.hpp"

#include "Platform/Text/Text.hpp"

#include <string>

namespace qm {
namespace {

constexpr std::string_view cloudFrontDomain = "cloudfront.net";
constexpr std::string_view s3Domain = "amazonaws.com";

bool endsWith(std::string_view text, std::string_view suffix) {
    return text.size() >= suffix.size() && text.substr(text.size() - suffix.size()) == suffix;
}

} // namespace

std::string_view title(HostKind kind) {
    switch (kind) {
    case HostKind::cloudFront:
        return "CloudFront";
    case HostKind::s3:
        return "S3";
    case HostKind::cloudflare:
        return "Cloudflare";
    case HostKind::generic:
        break;
    }
    return "Your host";
}

bool isCDN(HostKind kind) {
    return kind == HostKind::cloudFront || kind == HostKind::cloudflare;
}

HostKind detectHostKind(const Url& url, const std::optional<HTTPResponse>& answer) {
    const std::string host = text::lowercased(url.host().value_or(""));
    std::string hops;
    if (answer) {
        // The two values are joined without a separator, since the result is only searched for one
        // word; an absent header adds nothing.
        hops = answer->header("Via").value_or("") + answer->header("X-Cache").value_or("");
    }
    if (endsWith(host, cloudFrontDomain) || text::lowercased(hops).find("cloudfront") != std::string::npos) {
        return HostKind::cloudFront;
    }
    if (answer && (answer->header("CF-Cache-Status") ||
                   text::lowercased(answer->header("Server").value_or("")) == "cloudflare")) {
        return HostKind::cloudflare;
    }
    if (host.find(".s3.") != std::string::npos || endsWith(host, s3Domain)) {
        return HostKind::s3;
    }
    if (!answer) {
        return HostKind::generic;
    }
    // This header comes last: an answer that also names CloudFront in Via has already been
    // returned as cloudFront.
    return answer->header("x-amz-request-id") ? HostKind::s3 : HostKind::generic;
}

bool isMissingFileAnswer(const HTTPResponse& answer, const Url& url) {
    if (answer.statusCode == 404) {
        return true;
    }
    if (answer.statusCode != 403) {
        return false;
    }
    // The host kind is asked for without the answer, so only the address's name counts here. With
    // the answer, caching headers could hide an S3 host name.
    return text::lowercased(answer.header("Server").value_or("")) == "amazons3" ||
           answer.header("x-amz-request-id").has_value() || detectHostKind(url, std::nullopt) == HostKind::s3;
}

} // namespace qm
