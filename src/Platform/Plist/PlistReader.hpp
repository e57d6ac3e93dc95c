#pragma once

#include "Platform/Plist/PlistNode.hpp"

#include <filesystem>
#include <string_view>

namespace qm {

/// One entry point for every property-list form: binary and XML go through libplist (PlistSerialization),
/// anything else is read as the old-style text form (OldStylePlist). The form is told from the first bytes.
class PlistReader final {
public:
    PlistReader() = delete;

    /// Throws PlistError when the bytes hold no property list.
    static PlistNode read(std::string_view bytes);
    /// Throws PlistError when the file can't be read or holds no property list.
    static PlistNode readFile(const std::filesystem::path& path);
    /// True when the bytes start like a binary or XML property list.
    static bool isBinaryOrXml(std::string_view bytes);
};

} // namespace qm
