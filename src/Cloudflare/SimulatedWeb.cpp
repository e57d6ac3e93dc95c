#include "Cloudflare/SimulatedWeb.hpp"

#include "Hosting/FileDigest.hpp"
#include "Platform/Files/Files.hpp"
#include "Platform/Http/HTTPTransportError.hpp"
#include "Platform/Text/Text.hpp"

#include <algorithm>

namespace qm {

namespace fs = std::filesystem;

namespace {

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
    std::string host = url.host().value_or("");
    std::transform(host.begin(), host.end(), host.begin(),
                   [](char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; });
    const auto folder = host.empty() ? std::nullopt : cloudflare_.hostFolder(host);
    if (!folder)
        throw HTTPTransportError(HTTPTransportError::Kind::connection,
                                 "A server with the specified hostname could not be found.");
    const std::string path = Url::percentDecode(url.path()).value_or(url.path());
    fs::path file = *folder;
    for (std::string_view component : text::nonEmptyParts(path, '/')) {
        if (component.starts_with('.'))
            return *folder / ".missing"; // covers ".." and every marker file
        file /= std::string(component);
    }
    return file;
}

HTTPFetching::Body SimulatedWeb::fetch(const Url& url, std::int64_t limit, std::stop_token) {
    const fs::path file = fileURL(url);
    const auto size = regularFileSize(file);
    const auto contents = size ? files::readIfPresent(file) : std::nullopt;
    if (!contents)
        return {{}, makeResponse(404, std::nullopt)};
    if (static_cast<std::int64_t>(contents->size()) > limit)
        throw HTTPFetchError(HTTPFetchError::Kind::tooLarge);
    return {Bytes(contents->begin(), contents->end()), makeResponse(200, static_cast<std::int64_t>(contents->size()))};
}

HTTPResponse SimulatedWeb::head(const Url& url, std::stop_token) {
    const auto size = regularFileSize(fileURL(url));
    return size ? makeResponse(200, size) : makeResponse(404, std::nullopt);
}

HTTPFetching::Digest SimulatedWeb::fetchDigest(const Url& url, std::stop_token) {
    const fs::path file = fileURL(url);
    if (!regularFileSize(file))
        return {"", 0, makeResponse(404, std::nullopt)};
    const FileDigest digest = fileDigest(file);
    return {digest.sha256, digest.length, makeResponse(200, digest.length)};
}

HTTPResponse SimulatedWeb::download(const Url& url, const fs::path& destination, std::int64_t limit, std::stop_token) {
    const fs::path file = fileURL(url);
    const auto size = regularFileSize(file);
    if (!size)
        return makeResponse(404, std::nullopt);
    if (*size > limit)
        throw HTTPFetchError(HTTPFetchError::Kind::tooLarge);
    std::error_code ec;
    fs::remove(destination, ec);
    fs::copy_file(file, destination, fs::copy_options::overwrite_existing, ec);
    if (ec)
        throw FileError("The file couldn't be copied: " + ec.message());
    return makeResponse(200, size);
}

} // namespace qm
