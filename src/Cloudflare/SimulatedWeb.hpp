#pragma once

#include "Cloudflare/SimulatedCloudflare.hpp"
#include "Platform/Http/FileDownloading.hpp"
#include "Platform/Http/HTTPFetching.hpp"

#include <filesystem>
#include <functional>
#include <vector>

namespace qm {

/// The public web of the simulated world: every address is answered from a file in the simulated Cloudflare
/// account's folders (a bucket that carries the host's ".domain-" marker, else the state's `elsewhere` folder for
/// the host), or else from the sites of the world's other servers, such as the web server behind the simulated FTP
/// server. Answers are 200 with "Content-Length" or 404 without headers. Never waits.
class SimulatedWeb final : public HTTPFetching, public FileDownloading {
public:
    /// A local folder another server of the simulated world serves at a web address.
    struct Site {
        Url address;                  ///< the folder's address: its host, and the path the folder answers below
        std::filesystem::path folder; ///< what answers there
        bool operator==(const Site&) const = default;
    };
    /// The other servers' sites, asked afresh for every address, so a site that changes counts at once.
    using Sites = std::function<std::vector<Site>()>;

    explicit SimulatedWeb(SimulatedCloudflare cloudflare, Sites sites = {})
        : cloudflare_(std::move(cloudflare)), sites_(std::move(sites)) {}

    /// The local file that answers the address. A path with a ".." component or one beginning with "." names a
    /// file that never exists, so nothing outside the host's folder and no marker or temporary file is ever served;
    /// so does a path outside every site of a host that only sites serve. Where several sites of the host hold the
    /// path, the one with the longest address answers, and of those the first that has the file. Throws
    /// HTTPTransportError when nothing serves the host.
    std::filesystem::path fileURL(const Url& url) const;

    Body fetch(const Url& url, std::int64_t limit, std::stop_token stop) override;
    HTTPResponse head(const Url& url, std::stop_token stop) override;
    Digest fetchDigest(const Url& url, std::int64_t limit, std::stop_token stop) override;
    HTTPResponse download(const Url& url, const std::filesystem::path& destination, std::int64_t limit,
                          std::stop_token stop) override;

    static HTTPResponse makeResponse(int status, std::optional<std::int64_t> length);

private:
    SimulatedCloudflare cloudflare_;
    Sites sites_;
};

} // namespace qm
