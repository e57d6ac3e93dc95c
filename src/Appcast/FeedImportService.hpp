#pragma once

#include "Appcast/AppcastImportError.hpp"
#include "Platform/Concurrency/Clock.hpp"
#include "Platform/Core/Error.hpp"
#include "Platform/Http/HTTPFetching.hpp"
#include "Platform/Url/Url.hpp"
#include "ReleaseCore/Records/ImportedFeed.hpp"

#include <optional>
#include <stop_token>
#include <string>

namespace qm {

/// Downloads an app's live feed and reads it into an ImportedFeed. Holds no state of its own beyond its
/// fetcher and clock, so several imports may run at once.
class FeedImportService final {
public:
    /// Every way an import fails. what() is the user's sentence.
    class Failure final : public Error {
    public:
        enum class Kind { missing, notFound, network, invalid };

        static Failure missing(int statusCode);
        static Failure notFound(int statusCode);
        static Failure network(std::string message);
        static Failure invalid(AppcastImportError error);

        Kind kind() const { return kind_; }
        /// The HTTP status for missing and notFound.
        std::optional<int> statusCode() const { return statusCode_; }
        /// The reader's error for invalid.
        const std::optional<AppcastImportError>& importError() const { return importError_; }

        friend bool operator==(const Failure& a, const Failure& b) {
            return a.kind_ == b.kind_ && a.message() == b.message();
        }

    private:
        Failure(Kind kind, std::string message, std::optional<int> statusCode,
                std::optional<AppcastImportError> importError);

        Kind kind_;
        std::optional<int> statusCode_;
        std::optional<AppcastImportError> importError_;
    };

    /// Neither is owned; both must outlive the service.
    FeedImportService(HTTPFetching& fetcher, Clock& clock) : fetcher_(fetcher), clock_(clock) {}

    /// What one import read: the feed, and the bytes it was read from (kept beside the imported feed).
    struct Download {
        ImportedFeed feed;
        Bytes bytes;
    };

    /// Blocking; throws Failure.
    ImportedFeed importFeed(const Url& feedURL, std::stop_token stop = {}) const;
    /// importFeed, keeping the downloaded bytes. Blocking; throws Failure.
    Download download(const Url& feedURL, std::stop_token stop = {}) const;

private:
    HTTPFetching& fetcher_;
    Clock& clock_;
};

} // namespace qm
