/*
 * Downloads a feed and reads it into an ImportedFeed, keeping the bytes for callers that want
 * them. The fetch comes first, then the status check, then the parse, and each of these steps has
 * its own kind of Failure, so a caller can tell a missing feed from a broken one.
 */
#include "Appcast/FeedImportService.hpp"

#include "Appcast/AppcastImporter.hpp"
#include "Appcast/HostKind.hpp"

#include <utility>

namespace qm {

FeedImportService::Failure::Failure(Kind kind, std::string message, std::optional<int> statusCode,
                                    std::optional<AppcastImportError> importError)
    : Error(std::move(message)), kind_(kind), statusCode_(statusCode), importError_(std::move(importError)) {}

FeedImportService::Failure FeedImportService::Failure::missing(int statusCode) {
    return Failure(Kind::missing, "There's no feed at that address yet (HTTP " + std::to_string(statusCode) + ").",
                   statusCode, std::nullopt);
}

FeedImportService::Failure FeedImportService::Failure::notFound(int statusCode) {
    return Failure(Kind::notFound, "The feed address answered " + std::to_string(statusCode) + ".", statusCode,
                   std::nullopt);
}

FeedImportService::Failure FeedImportService::Failure::network(std::string message) {
    return Failure(Kind::network, "Quillmark couldn't download the feed: " + message, std::nullopt, std::nullopt);
}

FeedImportService::Failure FeedImportService::Failure::invalid(AppcastImportError error) {
    // The message is copied out first, because the error itself is moved in the call below and the
    // order in which arguments are evaluated isn't fixed.
    std::string message = error.what();
    return Failure(Kind::invalid, std::move(message), std::nullopt, std::move(error));
}

ImportedFeed FeedImportService::importFeed(const Url& feedURL, std::stop_token stop) const {
    return download(feedURL, std::move(stop)).feed;
}

FeedImportService::Download FeedImportService::download(const Url& feedURL, std::stop_token stop) const {
    HTTPFetching::Body answer;
    try {
        answer = fetcher_.fetch(feedURL, static_cast<std::int64_t>(AppcastImporter::maximumFeedSize), stop);
    } catch (const std::exception& error) {
        throw Failure::network(error.what());
    }
    const int status = answer.response.statusCode;
    // Only 200 goes on to the importer, so even a 204 is a failure. A 404 becomes missing and a
    // 500 notFound, while a 403 depends on the headers and the host name.
    if (status != 200) {
        throw isMissingFileAnswer(answer.response, feedURL) ? Failure::missing(status) : Failure::notFound(status);
    }
    const Timestamp importedAt = time::toTimestamp(clock_.now());
    try {
        ImportedFeed feed = AppcastImporter::importedFeed(answer.body, feedURL.text(), importedAt);
        // The body may be moved only now, after the importer has read it.
        return Download{std::move(feed), std::move(answer.body)};
    } catch (const AppcastImportError& error) {
        throw Failure::invalid(error);
    }
}

} // namespace qm
