/*
 * Runs HTTP requests through one shared transfer helper and varies what happens to each arriving
 * chunk: it is appended to memory, hashed or written to a temporary file. Limits are applied
 * inside that callback, before a chunk is kept, so an oversized body ends the work mid-transfer by
 * an exception. Finishing steps, such as closing the hash or renaming the file, run after the
 * transfer has returned. Working state is local to each call; the calls share just the options.
 */
#include "Platform/Http/CurlFetcher.hpp"

#include "Platform/Crypto/Hex.hpp"
#include "Platform/Crypto/Sha256.hpp"
#include "Platform/Files/Files.hpp"
#include "Platform/Http/CurlTransfer.hpp"

#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

namespace qm {
namespace {

/// One transfer fresh from the origin, following redirects; `onData` receives the body as it arrives.
HTTPResponse freshTransfer(const CurlOptions& options, const Url& url, std::string method,
                           std::function<void(std::string_view)> onData, std::stop_token stop) {
    // A body is read as an update client reads it, decoded; a HEAD asks for none, so its length is the file's own.
    const bool decode = method == "GET";
    // The comparison above has to come first, because this move leaves `method` unspecified.
    HTTPRequest request(url, std::move(method));
    request.setHeader("Cache-Control", "no-cache");
    const HTTPBody none;
    return curl::perform({
        .request = request,
        .body = none,
        .options = options,
        .followRedirects = true,
        .decodeContent = decode,
        .onData = std::move(onData),
        .progress = {},
        .stop = std::move(stop),
    });
}

/// Counts arriving (decoded) bytes and fails the moment there are more than the limit.
class LimitCheck final {
public:
    explicit LimitCheck(std::int64_t limit) : limit_(limit) {}
    void add(std::size_t count) {
        received_ += static_cast<std::int64_t>(count);
        // Reaching the limit is allowed: with a limit of 10, chunks of 6 and 4 bytes pass, and one
        // further byte makes 11 and throws.
        if (received_ > limit_) {
            throw HTTPFetchError(HTTPFetchError::Kind::tooLarge);
        }
    }

private:
    std::int64_t limit_;
    std::int64_t received_ = 0;
};

/// A temporary file beside the destination; removed unless it was renamed into place.
class TemporaryDownload final {
public:
    explicit TemporaryDownload(const std::filesystem::path& destination) {
        // Staying in the destination's folder lets the later rename work, as rename can't cross
        // file systems.
        std::string pattern =
            (destination.parent_path() / ("." + destination.filename().string() + ".download-XXXXXX")).string();
        // mkostemp overwrites the six X characters in place, so `pattern` holds the real name
        // afterwards.
        fd_ = ::mkostemp(pattern.data(), O_CLOEXEC);
        if (fd_ < 0) {
            throw FileError("Quillmark couldn't write " + destination.filename().string() + ": " +
                            std::strerror(errno));
        }
        path_ = pattern;
    }
    ~TemporaryDownload() {
        closeFile();
        if (!path_.empty()) {
            std::error_code ignored;
            std::filesystem::remove(path_, ignored);
        }
    }
    TemporaryDownload(const TemporaryDownload&) = delete;
    TemporaryDownload& operator=(const TemporaryDownload&) = delete;

    void write(std::string_view bytes) {
        if (!files::writeAll(fd_, bytes)) {
            throw FileError("Quillmark couldn't write the download: " + std::string(std::strerror(errno)));
        }
    }
    void moveTo(const std::filesystem::path& destination) {
        // Closed before the rename because close can still report a failed write; the destination
        // is then untouched, and the destructor removes the temporary file.
        if (closeFile() != 0) {
            throw FileError("Quillmark couldn't write the download: " + std::string(std::strerror(errno)));
        }
        if (std::rename(path_.c_str(), destination.c_str()) != 0) {
            throw FileError("Quillmark couldn't put " + destination.filename().string() +
                            " in place: " + std::strerror(errno));
        }
        // An empty path tells the destructor that there is nothing left to remove.
        path_.clear();
    }

private:
    int closeFile() {
        int result = 0;
        if (fd_ >= 0) {
            result = ::close(fd_);
            // Reset even when close fails: a second close could hit an unrelated file that has
            // since been given the same number.
            fd_ = -1;
        }
        return result;
    }
    int fd_ = -1;
    std::filesystem::path path_;
};

} // namespace

HTTPFetching::Body CurlFetcher::fetch(const Url& url, std::int64_t limit, std::stop_token stop) {
    Body result;
    LimitCheck check(limit);
    result.response = freshTransfer(
        options_, url, "GET",
        [&](std::string_view bytes) {
            // Counting comes first, so the chunk that crosses the limit is never appended.
            check.add(bytes.size());
            result.body.insert(result.body.end(), bytes.begin(), bytes.end());
        },
        std::move(stop));
    return result;
}

HTTPResponse CurlFetcher::head(const Url& url, std::stop_token stop) {
    return freshTransfer(options_, url, "HEAD", {}, std::move(stop));
}

HTTPFetching::Digest CurlFetcher::fetchDigest(const Url& url, std::int64_t limit, std::stop_token stop) {
    Digest result;
    Sha256 hash;
    result.response = freshTransfer(
        options_, url, "GET",
        [&](std::string_view bytes) {
            // With a limit of 10 and 6 bytes counted, room is 4: a 4-byte chunk fits and leaves
            // `cutOff` false, while a 5-byte chunk has its first 4 bytes hashed, sets the length
            // to 10 and stops.
            const auto room = static_cast<std::size_t>(std::max<std::int64_t>(limit - result.length, 0));
            if (bytes.size() > room) {
                // Whatever follows can't make the body the one expected: no more of it is read or decoded.
                hash.update(bytes.substr(0, room));
                result.length = limit;
                result.cutOff = true;
                throw curl::StopReading();
            }
            hash.update(bytes);
            result.length += static_cast<std::int64_t>(bytes.size());
        },
        std::move(stop));
    // After a cut the digest covers just the first `limit` bytes, so `cutOff` must be read along
    // with it.
    result.sha256 = hex::encode(hash.finish());
    return result;
}

HTTPResponse CurlFetcher::download(const Url& url, const std::filesystem::path& destination, std::int64_t limit,
                                   std::stop_token stop) {
    // Made before the transfer starts, so an exception from the transfer or the limit check
    // unwinds through its destructor and leaves no partial file.
    TemporaryDownload temporary(destination);
    LimitCheck check(limit);
    HTTPResponse response = freshTransfer(
        options_, url, "GET",
        [&](std::string_view bytes) {
            check.add(bytes.size());
            temporary.write(bytes);
        },
        std::move(stop));
    temporary.moveTo(destination);
    return response;
}

} // namespace qm
