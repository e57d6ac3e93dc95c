/*
 * Plays R2 object storage on local folders, with a bucket as a folder and an object as a file
 * below it. The public operations start in bucketFolder, which loads the credentials if set and
 * refuses unusable buckets, before they look at a key. putObject copies to a hidden temporary file
 * beside the target, checks the copy's digest, and only then links or renames it into place;
 * listObjects skips such hidden names, so unfinished copies don't show up. Nothing about uploads
 * is kept in memory: the folders on disk are the state.
 */
#include "Hosting/SimulatedR2.hpp"

#include "Hosting/FileDigest.hpp"
#include "Hosting/R2Error.hpp"
#include "Platform/Files/CopyBytes.hpp"
#include "Platform/Files/Files.hpp"
#include "Platform/Uuid/Uuid.hpp"

#include <algorithm>
#include <system_error>

namespace qm {
namespace {

namespace fs = std::filesystem;

/// Keys that could leave the bucket or collide with hidden files never name an object.
bool isUsableKey(const std::string& key) {
    if (key.empty()) {
        return false;
    }
    std::size_t start = 0;
    for (;;) {
        // Walks the key by components: "a/b.zip" gives "a", then "b.zip". A leading, doubled or
        // trailing "/" makes an empty component, which refuses the key.
        const auto slash = key.find('/', start);
        const std::string_view part =
            std::string_view(key).substr(start, slash == std::string::npos ? std::string::npos : slash - start);
        if (part.empty() || part == "." || part == "..") {
            return false;
        }
        if (slash == std::string::npos) {
            // Only the last component must not begin with "."; ".x/a" passes, in step with
            // listObjects, which tests the file's own name.
            return part.front() != '.';
        }
        start = slash + 1;
    }
}

} // namespace

SimulatedR2::SimulatedR2(fs::path rootFolder, std::chrono::nanoseconds delay, std::shared_ptr<Clock> clockSource)
    : root(std::move(rootFolder)), stepDelay(delay), clock(std::move(clockSource)) {
    std::error_code error;
    fs::create_directories(root, error);
    if (error) {
        throw FileError("Quillmark couldn't make the simulated R2 folder: " + error.message());
    }
}

fs::path SimulatedR2::bucketFolder(const std::string& bucket) const {
    if (credentials) {
        // The loaded pair isn't used; the call matters for the error it raises when a secret is
        // missing.
        credentials->loadCredentials();
    }
    if (bucket.starts_with("denied-")) {
        throw R2Error::accessDenied("This key can't reach " + bucket);
    }
    const fs::path folder = root / bucket;
    std::error_code error;
    // Hidden folders beside the buckets (the simulated Cloudflare's keys and markers) are no buckets.
    if (bucket.empty() || bucket.front() == '.' ||
        bucket.find_first_of(std::string_view("/\0", 2)) != std::string::npos || !fs::is_directory(folder, error)) {
        throw R2Error::noSuchBucket(bucket);
    }
    return folder;
}

std::vector<R2ListedObject> SimulatedR2::listObjects(const std::string& bucket, const std::string& prefix, int limit,
                                                     std::stop_token) const {
    // Both sides are normalized so that the relative path comes out as the key: root/B/a/b.zip
    // gives "a/b.zip".
    const fs::path folder = bucketFolder(bucket).lexically_normal();
    std::vector<R2ListedObject> objects;
    std::error_code error;
    for (fs::recursive_directory_iterator walk(folder, error), end; !error && walk != end; walk.increment(error)) {
        std::error_code statusError;
        if (!walk->is_regular_file(statusError) || statusError) {
            continue;
        }
        const std::string key = walk->path().lexically_normal().lexically_relative(folder).generic_string();
        if (!key.starts_with(prefix) || walk->path().filename().string().starts_with(".")) {
            continue;
        }
        std::error_code sizeError;
        const auto size = walk->file_size(sizeError);
        objects.push_back({key, sizeError ? 0 : static_cast<std::int64_t>(size)});
    }
    // Sorted before the cut, so the limit keeps the lowest keys: c, a, b with limit 2 gives a, b.
    // A negative limit counts as 0.
    std::sort(objects.begin(), objects.end(), [](const auto& a, const auto& b) { return a.key < b.key; });
    if (objects.size() > static_cast<std::size_t>(std::max(limit, 0))) {
        objects.resize(static_cast<std::size_t>(std::max(limit, 0)));
    }
    return objects;
}

std::optional<R2ObjectInfo> SimulatedR2::headObject(const std::string& bucket, const std::string& key,
                                                    std::stop_token) const {
    // Runs before the key check, so a refused or unknown bucket throws even for a key that can't
    // name an object.
    const fs::path folder = bucketFolder(bucket);
    if (!isUsableKey(key)) {
        return std::nullopt;
    }
    std::error_code error;
    if (!fs::is_regular_file(folder / key, error)) {
        return std::nullopt;
    }
    try {
        const FileDigest digest = fileDigest(folder / key);
        return R2ObjectInfo{digest.length, digest.sha256};
    } catch (const FileError&) {
        return std::nullopt;
    }
}

R2PutOutcome SimulatedR2::putObject(const R2Upload& upload, const std::string& bucket, const UploadProgress& progress,
                                    std::stop_token stop) const {
    const fs::path folder = bucketFolder(bucket);
    if (!isUsableKey(upload.key)) {
        throw R2Error::service(400, "InvalidArgument", "The object key " + upload.key + " can't name a file.");
    }
    const fs::path target = folder / upload.key;
    for (std::int64_t step = 1; step <= 4; ++step) {
        if (stepDelay > std::chrono::nanoseconds::zero() && clock) {
            clock->sleepFor(stepDelay, stop); // a stopped sleep ends at once; the upload goes on
        }
        if (progress) {
            // Reported before the copy starts: a length of 1000 gives 250, 500, 750, 1000.
            progress(upload.length * step / 4);
        }
    }
    fs::path temporary;
    try {
        fs::create_directories(target.parent_path());
        // Placed in the target's own folder, since neither a hard link nor a rename can cross
        // filesystems; the random name keeps uploads of the same key from sharing a temporary
        // file.
        temporary = target.parent_path() / (".upload-" + Uuid::random().text());
        if (const auto error = files::copyFile(upload.file, temporary))
            throw fs::filesystem_error("copy", upload.file, temporary, error);
        // Hashes the copy rather than the source, so a source that changed after upload.sha256 was
        // taken is caught before anything is placed.
        const FileDigest copied = fileDigest(temporary);
        if (copied.sha256 != upload.sha256) {
            std::error_code ignored;
            fs::remove(temporary, ignored);
            throw R2Error::service(400, "XAmzContentSHA256Mismatch",
                                   "The provided 'x-amz-content-sha256' header does not match what was computed.");
        }
        if (upload.onlyIfAbsent) {
            // link() never replaces what is there, so the check and the write are one step.
            std::error_code linked;
            fs::create_hard_link(temporary, target, linked);
            std::error_code ignored;
            // After a successful link the target is a second name for the same data and survives
            // this; after a failed one only the copy goes.
            fs::remove(temporary, ignored);
            if (linked == std::errc::file_exists) {
                return R2PutOutcome::keyTaken;
            }
            if (linked) {
                throw fs::filesystem_error("link", target, linked);
            }
            return R2PutOutcome::written;
        }
        fs::rename(temporary, target);
    } catch (const R2Error&) {
        // Passed on unchanged; the handler below would turn the mismatch's 400 into a 500.
        throw;
    } catch (const std::exception& failure) {
        throw R2Error::service(500, "InternalError", failure.what());
    }
    return R2PutOutcome::written;
}

} // namespace qm
