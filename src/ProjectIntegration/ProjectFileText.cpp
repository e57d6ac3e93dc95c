#include "ProjectIntegration/ProjectFileText.hpp"

#include "Platform/Files/Files.hpp"

#include <unicode/utf8.h>

#include <climits>
#include <cstdint>
#include <system_error>

namespace qm::projectfile {

bool exists(const std::filesystem::path& path) {
    std::error_code ec;
    return std::filesystem::exists(std::filesystem::symlink_status(path, ec));
}

bool isUTF8Text(std::string_view text) {
    if (text.size() > static_cast<std::size_t>(INT32_MAX))
        return false;
    const auto* s = reinterpret_cast<const std::uint8_t*>(text.data());
    const auto length = static_cast<std::int32_t>(text.size());
    std::int32_t i = 0;
    while (i < length) {
        UChar32 c;
        U8_NEXT(s, i, length, c);
        if (c <= 0)
            return false;
    }
    return true;
}

std::optional<std::string> readText(const std::filesystem::path& path) {
    auto text = files::readIfPresent(path);
    if (!text || !isUTF8Text(*text))
        return std::nullopt;
    return text;
}

} // namespace qm::projectfile
