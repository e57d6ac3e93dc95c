/*
 * Reads a JSON object from disk, telling an absent file from unusable content.
 */
#include "Platform/Json/JsonFile.hpp"

#include "Platform/Files/Files.hpp"

namespace qm::json {

ObjectFile readObjectFile(const std::filesystem::path& file) {
    auto text = files::readIfPresent(file);
    if (!text)
        return {};
    try {
        auto value = parse(*text);
        if (value.is_object())
            return {std::move(value), false};
    } catch (const std::exception&) {
    }
    // Valid JSON such as [1] ends here too.
    return {std::nullopt, true};
}

} // namespace qm::json
