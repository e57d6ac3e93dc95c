#pragma once

#include "Platform/Json/Json.hpp"

#include <array>
#include <string_view>

namespace qm {

/// The kind of update archive a release ships.
enum class ArchiveFormat { zip, dmg };

inline constexpr std::array<ArchiveFormat, 2> allArchiveFormats{ArchiveFormat::zip, ArchiveFormat::dmg};

/// "zip" or "dmg", the raw value.
std::string_view fileExtension(ArchiveFormat format);
/// "ZIP" or "DMG", what pickers and summaries show.
std::string_view title(ArchiveFormat format);

namespace json {
template <> struct EnumTraits<ArchiveFormat> {
    static constexpr std::array<std::pair<ArchiveFormat, std::string_view>, 2> cases{{
        {ArchiveFormat::zip, "zip"},
        {ArchiveFormat::dmg, "dmg"},
    }};
};
} // namespace json

} // namespace qm
