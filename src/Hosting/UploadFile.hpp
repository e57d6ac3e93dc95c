#pragma once

#include "Hosting/FileDigest.hpp"
#include "Platform/Url/Url.hpp"

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace qm {

/// One file of an upload: where it lies in the release folder and the public address it is served from.
struct UploadFile {
    /// Which of the release's files this is; uploads go in this order.
    enum class Kind { archive, latest, feed };

    Kind kind = Kind::archive;
    std::filesystem::path local;
    Url servedAt;
    /// The digest recorded when the release was staged; none for the feed.
    std::optional<FileDigest> expected;

    /// The last path component of servedAt (not of local): the file's name in events, reports and errors.
    std::string filename() const;

    /// The Content-Type by the name's extension, in any case: zip, dmg, xml, else "application/octet-stream".
    static std::string_view contentType(std::string_view filename);

    friend bool operator==(const UploadFile&, const UploadFile&) = default;
};

/// The Cache-Control an uploaded file of this kind is served with: archives never change, the rest may.
std::string_view cacheControl(UploadFile::Kind kind);

} // namespace qm
