#pragma once

#include "Platform/Http/HTTPResponse.hpp"
#include "Platform/Url/Url.hpp"

#include <cstdint>
#include <filesystem>
#include <stop_token>

namespace qm {

/// Downloads a public address into a local file, always fresh from the origin. Implementations are thread-safe.
class FileDownloading {
public:
    virtual ~FileDownloading() = default;

    /// GET of the address into `destination`: the body goes to a temporary file beside it, which replaces
    /// `destination` only when the whole body arrived. Throws HTTPFetchError tooLarge as soon as the body grows
    /// beyond `limit` bytes (the destination is then untouched), HTTPFetchError notHTTP, FileError, or the
    /// transport's Error. Any status is an answer: a 404 body is written like any other.
    virtual HTTPResponse download(const Url& url, const std::filesystem::path& destination, std::int64_t limit,
                                  std::stop_token stop) = 0;
};

} // namespace qm
