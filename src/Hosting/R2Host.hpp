#pragma once

#include "Hosting/UploadDestination.hpp"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <stop_token>
#include <string>
#include <vector>

namespace qm {

/// One object to put into a bucket.
struct R2Upload {
    std::string key; ///< without a leading "/"
    std::filesystem::path file;
    std::string contentType;
    std::string cacheControl;
    std::string sha256; ///< digest text form; sent as "x-amz-meta-sha256"
    std::int64_t length = 0;
    /// Written only where the bucket has no object yet ("If-None-Match: *" on the write that makes the object),
    /// so a release's archive that another machine put there meanwhile is never replaced.
    bool onlyIfAbsent = false;

    friend bool operator==(const R2Upload&, const R2Upload&) = default;
};

/// What a put did: wrote the object, or (only for an upload `onlyIfAbsent`) found the key taken and left the
/// object there as it was.
enum class R2PutOutcome { written, keyTaken };

/// What a lookup tells of an existing object.
struct R2ObjectInfo {
    std::int64_t length = 0;
    std::optional<std::string> sha256; ///< the "x-amz-meta-sha256" it was uploaded with

    friend bool operator==(const R2ObjectInfo&, const R2ObjectInfo&) = default;
};

/// One entry of a bucket listing.
struct R2ListedObject {
    std::string key;
    std::int64_t size = 0;

    friend bool operator==(const R2ListedObject&, const R2ListedObject&) = default;
};

/// An R2 account's buckets: the live client or the simulated host. Every operation blocks, fails only with
/// R2Error (or CancellationError when `stop` is requested) and is safe to call from any thread.
class R2Host {
public:
    virtual ~R2Host() = default;

    /// At most `limit` (at least 1) objects whose keys begin with `prefix`, deeper folders included.
    virtual std::vector<R2ListedObject> listObjects(const std::string& bucket, const std::string& prefix, int limit,
                                                    std::stop_token stop) const = 0;
    /// None when the bucket has no such object.
    virtual std::optional<R2ObjectInfo> headObject(const std::string& bucket, const std::string& key,
                                                   std::stop_token stop) const = 0;
    /// Returns once the bucket has accepted the whole object, or has refused a conditional write because the key
    /// is taken. `progress` gets the bytes sent so far.
    virtual R2PutOutcome putObject(const R2Upload& upload, const std::string& bucket, const UploadProgress& progress,
                                   std::stop_token stop) const = 0;
};

} // namespace qm
