#pragma once

#include "Platform/Http/CurlOptions.hpp"
#include "Platform/Http/FileDownloading.hpp"
#include "Platform/Http/HTTPFetching.hpp"

namespace qm {

/// Reads public addresses on libcurl, always fresh from the origin ("Cache-Control: no-cache", no local cache),
/// following redirects to http and https addresses only. Size limits hold while the body arrives, so no
/// more than the limit is ever read. Made once by the app and shared; thread-safe.
class CurlFetcher final : public HTTPFetching, public FileDownloading {
public:
    explicit CurlFetcher(CurlOptions options = {}) : options_(std::move(options)) {}

    Body fetch(const Url& url, std::int64_t limit, std::stop_token stop) override;
    HTTPResponse head(const Url& url, std::stop_token stop) override;
    Digest fetchDigest(const Url& url, std::int64_t limit, std::stop_token stop) override;
    HTTPResponse download(const Url& url, const std::filesystem::path& destination, std::int64_t limit,
                          std::stop_token stop) override;

private:
    CurlOptions options_;
};

} // namespace qm
