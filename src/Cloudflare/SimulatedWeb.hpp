#pragma once

#include "Cloudflare/SimulatedCloudflare.hpp"
#include "Platform/Http/FileDownloading.hpp"
#include "Platform/Http/HTTPFetching.hpp"

#include <filesystem>

namespace qm {

/// The public web during a simulated hosting setup: every address is answered from a file in the simulated
/// Cloudflare account's folders: a bucket that carries the host's ".domain-" marker, else the state's
/// `elsewhere` folder for the host. Answers are 200 with "Content-Length" or 404 without headers. Never waits.
class SimulatedWeb final : public HTTPFetching, public FileDownloading {
public:
    explicit SimulatedWeb(SimulatedCloudflare cloudflare) : cloudflare_(std::move(cloudflare)) {}

    /// The local file that answers the address. A path with a ".." component or one beginning with "." names a
    /// file that never exists, so nothing outside the host's folder and no marker file is ever served. Throws
    /// HTTPTransportError when no folder serves the host.
    std::filesystem::path fileURL(const Url& url) const;

    Body fetch(const Url& url, std::int64_t limit, std::stop_token stop) override;
    HTTPResponse head(const Url& url, std::stop_token stop) override;
    Digest fetchDigest(const Url& url, std::stop_token stop) override;
    HTTPResponse download(const Url& url, const std::filesystem::path& destination, std::int64_t limit,
                          std::stop_token stop) override;

    static HTTPResponse makeResponse(int status, std::optional<std::int64_t> length);

private:
    SimulatedCloudflare cloudflare_;
};

} // namespace qm
