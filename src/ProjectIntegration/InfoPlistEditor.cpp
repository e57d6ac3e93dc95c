/*
 * Changes single keys of an XML property list in its text. setString looks for the literal key tag
 * and rewrites the string element right after it, while setBool takes the value's range from
 * PlistOutline and can therefore replace a value of another type. Both leave a missing key to
 * PlistOutline::insertEntries.
 */
#include "ProjectIntegration/InfoPlistEditor.hpp"

#include "Platform/Text/Sentence.hpp"
#include "ProjectIntegration/PlistOutline.hpp"
#include "ProjectIntegration/WhiteSpace.hpp"

namespace qm::InfoPlistEditor {
namespace {

/// Where `tag` starts when only white space lies between `from` and it.
std::optional<std::size_t> nextAfterSpace(std::string_view text, std::size_t from, std::string_view tag) {
    // The find may run on into a later key's value. For "<key>K</key><true/>" followed by another
    // key with a string, the gap holds more than white space, so that string is refused.
    const std::size_t at = text.find(tag, from);
    if (at == std::string_view::npos || !whitespace::isAll(text.substr(from, at - from)))
        return std::nullopt;
    return at;
}

} // namespace

std::string setString(std::string_view text, std::string_view key, std::string_view value) {
    const std::string keyTag = "<key>" + std::string(key) + "</key>";
    const std::string escaped = xmlEscaped(value);
    const std::size_t keyAt = text.find(keyTag);
    if (keyAt == std::string_view::npos)
        return PlistOutline::insertEntries({keyTag, "<string>" + escaped + "</string>"}, text);
    const std::size_t afterKey = keyAt + keyTag.size();
    std::string out(text);
    if (auto open = nextAfterSpace(text, afterKey, "<string>")) {
        const std::size_t close = text.find("</string>", afterKey);
        if (close != std::string_view::npos && *open < close) {
            // 8 is the length of "<string>". With the tag at 20 and "</string>" at 31, characters
            // 28 to 30 are replaced and both tags stay.
            const std::size_t start = *open + 8;
            out.replace(start, close - start, escaped);
            return out;
        }
    }
    if (auto empty = nextAfterSpace(text, afterKey, "<string/>")) {
        out.replace(*empty, 9, "<string>" + escaped + "</string>");
        return out;
    }
    // The key exists but no string follows it, so the text goes back unchanged and no second key
    // is added.
    return out;
}

std::string setBool(std::string_view text, std::string_view key, bool value) {
    const auto outline = PlistOutline::parse(text);
    if (!outline)
        return std::string(text);
    const std::string tag = value ? "<true/>" : "<false/>";
    if (const auto* entry = outline->entry(key)) {
        std::string out(text);
        // The range includes the value's own tags, so "<string>YES</string>" as a whole becomes
        // "<true/>".
        out.replace(entry->value.begin, entry->value.end - entry->value.begin, tag);
        return out;
    }
    return PlistOutline::insertEntries({"<key>" + std::string(key) + "</key>", tag}, text);
}

SetupError notPlainPlistError(const std::filesystem::path& path) {
    return SetupError::projectFile(text::sentence("Quillmark can't edit {}, because it isn't a plain property list. "
                                                  "Add Sparkle's sandbox settings in Xcode instead.",
                                                  path.filename().string()));
}

} // namespace qm::InfoPlistEditor
