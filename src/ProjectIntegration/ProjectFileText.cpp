/*
 * Holds reads from a project folder to a size bound per kind and words each refusal for the user.
 * A file's kind selects its bound, which read hands to files::readRegularFile before sorting the
 * outcome into bytes, none or a ProjectFileError. readIfUsable and readText both go through read
 * and differ in what a refusal becomes: none in the first, a SetupError in the second. No state is
 * kept between calls.
 */
#include "ProjectIntegration/ProjectFileText.hpp"

#include "Platform/Files/Files.hpp"
#include "Platform/Text/Sentence.hpp"
#include "ProjectIntegration/SetupError.hpp"

#include <unicode/utf8.h>

#include <climits>
#include <cstdint>
#include <system_error>

namespace qm::projectfile {

namespace {

constexpr std::size_t megabytes = std::size_t{1} << 20;

std::string_view noun(Kind kind) {
    switch (kind) {
    case Kind::project:
        return "project file";
    case Kind::workspace:
        return "workspace file";
    case Kind::scheme:
        return "scheme";
    case Kind::propertyList:
        return "property list";
    case Kind::packageList:
        return "package list";
    case Kind::buildSettings:
        return "build settings file";
    case Kind::source:
        break;
    }
    return "source file";
}

/// The file with the folder it is in, as a sentence names it: "Tally.xcodeproj/project.pbxproj".
std::string shown(const std::filesystem::path& file) {
    // A bare file name has no parent folder, and is then shown alone.
    const auto folder = file.parent_path().filename();
    return text::sentence("\u201c{}\u201d", (folder.empty() ? file.filename() : folder / file.filename()).string());
}

} // namespace

std::size_t bound(Kind kind) {
    // Far above what real projects hold: a large app's project file runs to a few MB, generated sources to about
    // ten, and the settings files below stay under a few hundred KB.
    switch (kind) {
    case Kind::project:
        return 64 * megabytes;
    case Kind::source:
        return 32 * megabytes;
    case Kind::workspace:
    case Kind::scheme:
    case Kind::propertyList:
    case Kind::packageList:
    case Kind::buildSettings:
        break;
    }
    return 4 * megabytes;
}

// Names and extensions are compared with case, so "Info.PLIST" falls through to source and gets
// that kind's larger bound.
Kind kindOf(const std::filesystem::path& file) {
    const auto name = file.filename().string();
    const auto extension = file.extension().string();
    if (name == "project.pbxproj")
        return Kind::project;
    if (extension == ".xcworkspacedata")
        return Kind::workspace;
    if (extension == ".xcscheme")
        return Kind::scheme;
    if (extension == ".plist" || extension == ".entitlements")
        return Kind::propertyList;
    if (name == "Package.resolved" || name == "Podfile" || name == "Cartfile")
        return Kind::packageList;
    if (extension == ".xcconfig")
        return Kind::buildSettings;
    return Kind::source;
}

std::optional<std::string> read(const std::filesystem::path& file, Kind kind) {
    auto found = files::readRegularFile(file, bound(kind));
    switch (found.outcome) {
    case files::BoundedRead::Outcome::read:
        return std::move(found.contents);
    case files::BoundedRead::Outcome::unreadable:
        return std::nullopt;
    case files::BoundedRead::Outcome::notARegularFile:
        throw ProjectFileError(shown(file) + " isn't a regular file.");
    case files::BoundedRead::Outcome::tooLarge:
        break;
    }
    // Only tooLarge leaves the switch. Dividing the bound by the same constant gives the number to
    // show: 4 for a scheme, 64 for a project file.
    throw ProjectFileError(shown(file) + " is larger than " + std::to_string(bound(kind) / megabytes) +
                           " MB, more than any " + std::string(noun(kind)) + " holds.");
}

std::optional<std::string> readIfUsable(const std::filesystem::path& file, Kind kind) {
    try {
        return read(file, kind);
    } catch (const ProjectFileError&) {
        return std::nullopt;
    }
}

bool exists(const std::filesystem::path& path) {
    std::error_code ec;
    // symlink_status doesn't follow a link, so a link whose target is gone still counts as
    // something at the path.
    return std::filesystem::exists(std::filesystem::symlink_status(path, ec));
}

bool isUTF8Text(std::string_view text) {
    // U8_NEXT works with 32-bit signed offsets, so a longer text is refused before the cast could
    // overflow.
    if (text.size() > static_cast<std::size_t>(INT32_MAX))
        return false;
    const auto* s = reinterpret_cast<const std::uint8_t*>(text.data());
    const auto length = static_cast<std::int32_t>(text.size());
    std::int32_t i = 0;
    while (i < length) {
        UChar32 c;
        U8_NEXT(s, i, length, c);
        // U8_NEXT moves i past the character and sets c negative for an invalid sequence, so one
        // test catches both that and a NUL. An empty text never gets here and is valid.
        if (c <= 0)
            return false;
    }
    return true;
}

std::optional<std::string> readText(const std::filesystem::path& path, Kind kind) {
    std::optional<std::string> text;
    try {
        text = read(path, kind);
    } catch (const ProjectFileError& refused) {
        throw SetupError::projectFile(refused.what());
    }
    if (!text || !isUTF8Text(*text))
        return std::nullopt;
    return text;
}

} // namespace qm::projectfile
