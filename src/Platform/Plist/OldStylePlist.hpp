#pragma once

#include "Platform/Plist/PlistNode.hpp"

#include <string_view>

namespace qm {

/// Reads the old-style (OpenStep) text form of property lists that Xcode writes for project.pbxproj.
/// Every scalar is a string (quoted or bare); <hex> is data; dictionaries keep the file's order.
/// Accepts /* */ and // comments, a UTF-8 byte-order mark, the escapes \\ \" \n \t \r \a \b \f \v, octal \ooo
/// and \Uxxxx, and trailing separators. Parses the text in place; only the values it yields are copied.
class OldStylePlist final {
public:
    OldStylePlist() = delete;

    /// Deeper nesting than this is refused, so hostile input can't exhaust the stack.
    static constexpr int maxDepth = 512;

    /// Throws PlistError naming the line and column of the first fault.
    static PlistNode parse(std::string_view text);
};

} // namespace qm
