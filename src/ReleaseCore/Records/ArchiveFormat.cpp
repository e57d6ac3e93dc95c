/*
 * Gives an archive format its texts; the file extension is the JSON raw value, so changing one
 * changes both.
 */
#include "ReleaseCore/Records/ArchiveFormat.hpp"

namespace qm {

std::string_view fileExtension(ArchiveFormat format) {
    return json::rawValue(format);
}

std::string_view title(ArchiveFormat format) {
    switch (format) {
    case ArchiveFormat::zip:
        return "ZIP";
    case ArchiveFormat::dmg:
        return "DMG";
    }
    return "ZIP";
}

} // namespace qm
