/*
 * Answers web requests from files on the local disk. Each request method turns its address into a
 * path with fileURL, takes a missing size as 404, and builds its answer through makeResponse.
 * fileURL asks the Cloudflare folders for the host first and turns to the site callback when they
 * have none. The stop tokens are not looked at, and an unknown host surfaces as an exception from
 * fileURL rather than as a response.
 */
#include "Cloudflare/SimulatedWeb.hpp"

#include "Hosting/FileDigest.hpp"
#include "Platform/Files/CopyBytes.hpp"
#include "Platform/Files/Files.hpp"
#include "Platform/Http/HTTPTransportError.hpp"
#include "Platform/Text/Text.hpp"

#include <algorithm>

namespace qm {

namespace fs = std::filesystem;

namespace {

// The error_code overload turns a file that isn't there into none instead of an exception, which
// the callers answer with 404.
std::optional<std::int64_t> regularFileSize(const fs::path& file) {
    std::error_code ec;
    const auto size = fs::file_size(file, ec);
    if (ec)
        return std::nullopt;
    return static_cast<std::int64_t>(size);
}

} // namespace

HTTPResponse SimulatedWeb::makeResponse(int status, std::optional<std::int64_t> length) {
    HTTPResponse r{status, {}};
    if (length)
        r.headerFields.emplace_back("Content-Length", std::to_string(*length));
    return r;
}

fs::path SimulatedWeb::fileURL(const Url& url) const {
    const std::string host = text::lowercased(url.host().value_or(""));
    // Decoding comes before splitting, so "%2e%2e" is recognised as ".." and "%2F" separates
    // components. A path that can't be decoded is used as it stands. The components are views into
    // this string, which must therefore outlive them.
    const std::string path = Url::percentDecode(url.path()).value_or(url.path());
    const std::vector<std::string_view> components = text::nonEmptyParts(path, '/');
    // ".." and every marker or temporary file
    const bool hidden = std::any_of(components.begin(), components.end(),
                                    [](std::string_view component) { return component.starts_with('.'); });
    // `skipping` counts the leading components that a site's address already covers: "/app/a.zip"
    // on a site at "/app" skips 1 and gives folder/a.zip.
    const auto below = [&](const fs::path& folder, std::size_t skipping) {
        if (hidden)
            return folder / ".missing";
        fs::path file = folder;
        for (std::size_t i = skipping; i < components.size(); ++i)
            file /= std::string(components[i]);
        return file;
    };
    if (const auto folder = host.empty() ? std::nullopt : cloudflare_.hostFolder(host))
        return below(*folder, 0);

    std::vector<Site> ofHost;
    if (sites_ && !host.empty())
        for (Site& site : sites_())
            if (text::lowercased(site.address.host().value_or("")) == host)
                ofHost.push_back(std::move(site));
    // An address without a host also ends here, since neither lookup runs for it.
    if (ofHost.empty())
        throw HTTPTransportError(HTTPTransportError::Kind::connection,
                                 "A server with the specified hostname could not be found.");
    // Ranked by the length of the site's address, then by having the file; the first of the best answers.
    std::optional<std::pair<std::size_t, bool>> best;
    fs::path answer = ofHost.front().folder / ".missing";
    for (const Site& site : ofHost) {
        const std::string sitePath = Url::percentDecode(site.address.path()).value_or(site.address.path());
        const std::vector<std::string_view> prefix = text::nonEmptyParts(sitePath, '/');
        // Whole components are compared, so a site at "/app" doesn't cover "/apple". The size test
        // must come first, because std::equal would otherwise read past the end of the shorter
        // path.
        if (prefix.size() > components.size() || !std::equal(prefix.begin(), prefix.end(), components.begin()))
            continue;
        fs::path file = below(site.folder, prefix.size());
        const std::pair<std::size_t, bool> rank{prefix.size(), regularFileSize(file).has_value()};
        // Pairs compare by their first part, then the second: {2, false} beats {1, true}, so a
        // deeper site answers even without the file. The strict comparison keeps the earlier site
        // on a tie.
        if (!best || rank > *best) {
            best = rank;
            answer = std::move(file);
        }
    }
    return answer;
}

HTTPFetching::Body SimulatedWeb::fetch(const Url& url, std::int64_t limit, std::stop_token) {
    const fs::path file = fileURL(url);
    const auto size = regularFileSize(file);
    const auto contents = size ? files::readIfPresent(file) : std::nullopt;
    if (!contents)
        return {{}, makeResponse(404, std::nullopt)};
    // A body of exactly `limit` bytes is accepted. The bytes actually read are measured, so
    // Content-Length below matches the body even if the file changed after its size was taken.
    if (static_cast<std::int64_t>(contents->size()) > limit)
        throw HTTPFetchError(HTTPFetchError::Kind::tooLarge);
    return {Bytes(contents->begin(), contents->end()), makeResponse(200, static_cast<std::int64_t>(contents->size()))};
}

HTTPResponse SimulatedWeb::head(const Url& url, std::stop_token) {
    const auto size = regularFileSize(fileURL(url));
    return size ? makeResponse(200, size) : makeResponse(404, std::nullopt);
}

HTTPFetching::Digest SimulatedWeb::fetchDigest(const Url& url, std::int64_t limit, std::stop_token) {
    const fs::path file = fileURL(url);
    const auto size = regularFileSize(file);
    if (!size)
        return {"", 0, makeResponse(404, std::nullopt)};
    const FileDigest digest = fileDigest(file, limit);
    // A file over the limit is flagged in the last field instead of throwing as fetch and download
    // do; Content-Length still gives the full size.
    return {digest.sha256, digest.length, makeResponse(200, *size), *size > limit};
}

HTTPResponse SimulatedWeb::download(const Url& url, const fs::path& destination, std::int64_t limit, std::stop_token) {
    const fs::path file = fileURL(url);
    const auto size = regularFileSize(file);
    if (!size)
        return makeResponse(404, std::nullopt);
    // Both this check and the 404 come before the removal, so neither outcome touches an existing
    // destination.
    if (*size > limit)
        throw HTTPFetchError(HTTPFetchError::Kind::tooLarge);
    std::error_code ec;
    fs::remove(destination, ec);
    if (const auto error = files::copyFile(file, destination))
        throw FileError("The file couldn't be copied: " + error.message());
    return makeResponse(200, size);
}

} // namespace qm
