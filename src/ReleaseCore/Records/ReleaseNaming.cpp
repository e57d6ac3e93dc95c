#include "ReleaseCore/Records/ReleaseNaming.hpp"

#include "Platform/Text/Isolation.hpp"
#include "Platform/Text/Text.hpp"
#include "ReleaseCore/Records/Constants.hpp"

#include <algorithm>

namespace qm::ReleaseNaming {

namespace {

bool isAsciiAlphanumeric(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
}

std::string replacingSlashesAndColons(std::string_view text) {
    // A direction control would show the name's end, or the name's ending, turned around in the Finder.
    std::string result = text::withoutDirectionControls(text);
    // A NUL would cut the path short where the system reads it, so "..\0x" would name the parent folder.
    for (auto& c : result)
        if (c == '/' || c == ':' || c == '\0')
            c = '-';
    return result;
}

} // namespace

std::string sanitize(std::string_view name) {
    std::string built;
    // One user-perceived character at a time: a letter with a combining mark is one non-ASCII character.
    std::string_view rest = name;
    while (!rest.empty()) {
        const std::string character = text::prefixCharacters(rest, 1);
        // A malformed byte comes back as U+FFFD, which is not in the text: step over that byte alone.
        const bool matches = !character.empty() && rest.substr(0, character.size()) == character;
        const std::size_t length = matches ? character.size() : 1;
        const std::string_view original = rest.substr(0, length);
        rest.remove_prefix(length);
        if (original.size() != 1)
            continue; // not a single ASCII code point
        const char c = original.front();
        if (static_cast<unsigned char>(c) >= 0x80)
            continue;
        if (c == ' ') {
            built.push_back('-');
        } else if (isAsciiAlphanumeric(c) || c == '.' || c == '_' || c == '-') {
            built.push_back(c);
        }
    }
    std::string folded;
    for (char c : built)
        if (!(c == '-' && !folded.empty() && folded.back() == '-'))
            folded.push_back(c);
    const auto first = folded.find_first_not_of("-.");
    if (first == std::string::npos)
        return {};
    const auto last = folded.find_last_not_of("-.");
    std::string trimmed = folded.substr(first, last - first + 1);
    if (trimmed.size() > static_cast<std::size_t>(Constants::maxSafeNameLength))
        trimmed.resize(static_cast<std::size_t>(Constants::maxSafeNameLength));
    return trimmed;
}

std::string urlComponent(std::string_view text) {
    static constexpr std::string_view kept = "-._~!$&'()*+,;=:@";
    static constexpr char hex[] = "0123456789ABCDEF";
    std::string result;
    for (char c : text) {
        if (isAsciiAlphanumeric(c) || kept.find(c) != std::string_view::npos) {
            result.push_back(c);
        } else {
            const auto byte = static_cast<unsigned char>(c);
            result.push_back('%');
            result.push_back(hex[byte >> 4]);
            result.push_back(hex[byte & 0x0F]);
        }
    }
    return result;
}

std::string archiveName(std::string_view name) {
    std::string safe = sanitize(name);
    return safe.empty() ? std::string(Constants::fallbackAppName) : safe;
}

std::string versionedFilename(std::string_view name, std::string_view version, ArchiveFormat format) {
    std::string safeVersion = sanitize(version);
    if (safeVersion.empty())
        safeVersion = "0";
    return archiveName(name) + "-" + safeVersion + "." + std::string(fileExtension(format));
}

std::string trackSlug(std::string_view trackName) {
    std::string slug = sanitize(trackName);
    for (auto& c : slug)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    return slug.empty() ? "track" : slug;
}

std::string latestFilename(std::string_view name, ArchiveFormat format, const std::optional<Track>& track) {
    std::string result = archiveName(name) + "-";
    if (track)
        result += track->slug() + "-";
    return result + "latest." + std::string(fileExtension(format));
}

std::string releaseFolderName(std::string_view name, std::string_view version, std::string_view build) {
    std::string text(name);
    text += " ";
    text += version;
    text += " (";
    text += build;
    text += ")";
    return replacingSlashesAndColons(text);
}

std::string folderComponent(std::string_view name) {
    // The name is outside input: it must never climb out of its parent folder or collapse into it.
    std::string folder = replacingSlashesAndColons(name);
    if (folder.empty() || folder == "." || folder == "..")
        folder = Constants::fallbackAppName;
    return folder;
}

std::string fileName(std::string_view name, std::string_view ending) {
    // The longest name most file systems take, in bytes.
    constexpr std::size_t longestFileName = 255;
    constexpr std::string_view refused = "/\\:*?\"<>|";
    std::string safe;
    const auto control = [](char c) { return static_cast<unsigned char>(c) < 0x20 || c == 0x7F; };
    for (const std::string& character : text::characters(text::trimmed(text::withoutDirectionControls(name)))) {
        // "\r\n" is one character of two bytes: it goes as one.
        const bool refusedHere = std::any_of(character.begin(), character.end(), control) ||
                                 (character.size() == 1 && refused.find(character.front()) != std::string_view::npos);
        safe += refusedHere ? std::string("-") : character;
    }
    const std::string trimmed = text::trimmed(safe);
    std::string_view rest = trimmed;
    while (!rest.empty() && rest.front() == '.')
        rest.remove_prefix(1);
    std::string result(text::trimmed(rest));
    if (result.empty())
        result = Constants::fallbackAppName;
    const std::size_t room = ending.size() < longestFileName ? longestFileName - ending.size() : 0;
    if (result.size() > room) {
        std::string cut;
        for (const std::string& character : text::characters(result)) {
            if (cut.size() + character.size() > room)
                break;
            cut += character;
        }
        result = text::trimmed(cut);
        if (result.empty())
            result = Constants::fallbackAppName;
    }
    return result + std::string(ending);
}

std::filesystem::path releaseFolder(const std::filesystem::path& root, std::string_view name, std::string_view version,
                                    std::string_view build) {
    return root / folderComponent(name) / releaseFolderName(name, version, build) / "";
}

} // namespace qm::ReleaseNaming
