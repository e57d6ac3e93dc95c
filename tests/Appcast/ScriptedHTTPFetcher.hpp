#pragma once

#include "Platform/Http/HTTPFetching.hpp"

#include <exception>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace qm::test {

/// Answers every request with one scripted body and answer, or throws one scripted error. It keeps the
/// fetcher's limit rule (a body over the limit fails) and records what it was asked.
class ScriptedHTTPFetcher final : public HTTPFetching {
public:
    Bytes body;
    HTTPResponse response{200, {}};
    std::exception_ptr failure;

    struct Request {
        std::string url;
        std::int64_t limit = 0;
    };

    Body fetch(const Url& url, std::int64_t limit, std::stop_token) override {
        {
            std::lock_guard lock(mutex_);
            requests_.push_back({url.text(), limit});
        }
        if (failure) {
            std::rethrow_exception(failure);
        }
        if (static_cast<std::int64_t>(body.size()) > limit) {
            throw HTTPFetchError(HTTPFetchError::Kind::tooLarge);
        }
        return {body, response};
    }

    HTTPResponse head(const Url&, std::stop_token) override { return response; }

    Digest fetchDigest(const Url&, std::int64_t, std::stop_token) override {
        return {std::string(64, '0'), static_cast<std::int64_t>(body.size()), response};
    }

    std::vector<Request> requests() const {
        std::lock_guard lock(mutex_);
        return requests_;
    }

private:
    mutable std::mutex mutex_;
    std::vector<Request> requests_;
};

} // namespace qm::test
