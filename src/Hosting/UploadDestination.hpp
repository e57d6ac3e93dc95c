#pragma once

#include "Hosting/FileDigest.hpp"
#include "Hosting/HostedFile.hpp"
#include "Hosting/UploadFile.hpp"
#include "Platform/Core/Error.hpp"

#include <concepts>
#include <cstdint>
#include <functional>
#include <optional>
#include <stop_token>

namespace qm {

/// Called with the bytes of one file sent so far; may come from any thread.
using UploadProgress = std::function<void(std::int64_t)>;

/// What an upload did: put the file at its place, or (an archive, which is written only where nothing is) found
/// the place taken meanwhile and left what is there.
enum class UploadOutcome { written, placeTaken };

/// A place a release's files can go (an R2 bucket, an FTP server), as the host uploader drives it.
///
/// Every operation fails only with the destination's own `Failure` (derived from qm::Error, what() the
/// user's sentence), except that a requested stop may end a blocking operation with CancellationError.
/// - `checkPlacement(file)`: throws when the file's servedAt isn't a place this destination serves. No traffic.
/// - `findHostedFile(file, digest, stop)`: what the host has at the file's place, or none. `digest` is the
///   local file's; a destination that must hash the hosted copy itself (FTP) may use it, R2 ignores it.
/// - `upload(file, digest, progress, stop)`: puts the local file at its place, replacing what is there; an
///   archive only where nothing is yet (placeTaken when a file got there since the look-up).
/// - `makeDiffersError(file)`: an archive already on the host with other contents.
/// - `makeUnreadableError(file)`: a local file that can't be read ("<filename> in the release folder").
/// - `makeChangedError(file)`: a local file that isn't the recorded one, or changed while it went up.
template <class D>
concept UploadDestination = requires(const D& destination, const UploadFile& file, const FileDigest& digest,
                                     const UploadProgress& progress, std::stop_token stop) {
    typename D::Failure;
    requires std::derived_from<typename D::Failure, Error>;
    { destination.checkPlacement(file) } -> std::same_as<void>;
    { destination.findHostedFile(file, digest, stop) } -> std::same_as<std::optional<HostedFile>>;
    { destination.upload(file, digest, progress, stop) } -> std::same_as<UploadOutcome>;
    { destination.makeDiffersError(file) } -> std::same_as<typename D::Failure>;
    { destination.makeUnreadableError(file) } -> std::same_as<typename D::Failure>;
    { destination.makeChangedError(file) } -> std::same_as<typename D::Failure>;
};

} // namespace qm
