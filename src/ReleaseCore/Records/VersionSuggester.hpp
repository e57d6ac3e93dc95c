#pragma once

#include "Platform/Json/Json.hpp"

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace qm {

/// The kind of version step a release takes, in the order the release sheet offers them.
enum class VersionBump { bugFix, newFeatures, major };

inline constexpr std::array<VersionBump, 3> allVersionBumps{VersionBump::bugFix, VersionBump::newFeatures,
                                                            VersionBump::major};

/// "Bug fix", "New features" or "Major".
std::string_view title(VersionBump bump);

namespace json {
template <> struct EnumTraits<VersionBump> {
    static constexpr std::array<std::pair<VersionBump, std::string_view>, 3> cases{{
        {VersionBump::bugFix, "bugFix"},
        {VersionBump::newFeatures, "newFeatures"},
        {VersionBump::major, "major"},
    }};
};
} // namespace json

/// Suggests the next version of an app.
namespace VersionSuggester {

/// Groups of ASCII digits separated by single dots, and nothing else.
bool isNumeric(std::string_view version);

/// The bumped version; none when the version is not numeric, or when a group is too large to read or to raise.
std::optional<std::string> bump(std::string_view version, VersionBump bump);

/// The numeric beginning ("2.1b3" gives "2.1", "1." gives "1"); none unless it begins with an ASCII digit.
std::optional<std::string> numericPrefix(std::string_view version);

/// Never empty: the bug-fix bump of the newest version, else its numeric prefix, else the project's own
/// version's numeric prefix, else "1.0".
std::string suggestion(const std::optional<std::string>& lastReleased,
                       const std::optional<std::string>& projectVersion);

} // namespace VersionSuggester
} // namespace qm
