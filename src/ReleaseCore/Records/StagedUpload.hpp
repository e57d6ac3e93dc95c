#pragma once

#include "Platform/Json/Json.hpp"

#include <array>
#include <filesystem>
#include <string>

namespace qm {

/// The release folder as the staging stage filled it: exactly three files. Paths are kept as the stored text.
struct StagedUpload {
    std::string folder;
    std::string versionedArchive; ///< the archive whose name carries the version
    std::string latestArchive;    ///< the copy under the track's latest-file name
    std::string appcast;          ///< the feed file

    /// versionedArchive, latestArchive, appcast, in that order (the folder is not included).
    std::array<std::filesystem::path, 3> files() const { return {versionedArchive, latestArchive, appcast}; }

    bool operator==(const StagedUpload&) const = default;
};

namespace json {
template <> struct Codec<StagedUpload> {
    static Json encode(const StagedUpload& staged);
    static StagedUpload decode(const Json& json);
};
} // namespace json

} // namespace qm
