#pragma once

#include <optional>
#include <string_view>

// The stand-in hdiutil's disk images: "QMDMG001\n", one JSON line {"volumeName": ..., "format": ...}, then a tar
// of the volume's contents (gzip-compressed for the compressed formats). Signature and ticket trailers follow
// (see CodeSignatureManifest.hpp) and are not part of this content.
namespace qm::standins {

inline constexpr std::string_view diskImageMagic = "QMDMG001\n";

struct DiskImageParts {
    std::string_view header; ///< the JSON line without its line feed
    std::string_view tar;    ///< the volume's contents
};

/// The parts of a disk image's content; none when the content is not one of these images.
inline std::optional<DiskImageParts> splitDiskImage(std::string_view content) {
    if (!content.starts_with(diskImageMagic))
        return std::nullopt;
    const std::size_t lineEnd = content.find('\n', diskImageMagic.size());
    if (lineEnd == std::string_view::npos)
        return std::nullopt;
    return DiskImageParts{content.substr(diskImageMagic.size(), lineEnd - diskImageMagic.size()),
                          content.substr(lineEnd + 1)};
}

} // namespace qm::standins
