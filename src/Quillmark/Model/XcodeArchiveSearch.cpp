/*
 * Walks an archives folder two levels deep, days and then items, and returns the items whose name
 * and Info.plist both match one release. The name is tested first, so a plist is read only for an
 * item whose name already fits. A folder that can't be opened or a plist that can't be read counts
 * as no match.
 */
#include "Quillmark/Model/XcodeArchiveSearch.hpp"

#include "Platform/Plist/PlistSerialization.hpp"

#include <exception>
#include <system_error>

namespace qm::XcodeArchiveSearch {
namespace {

std::vector<std::filesystem::path> listing(const std::filesystem::path& folder) {
    std::vector<std::filesystem::path> items;
    std::error_code error;
    std::filesystem::directory_iterator it(folder, error);
    // A plain file lying among the day folders ends here too and gives an empty list.
    if (error)
        return items;
    for (const auto& entry : it)
        items.push_back(entry.path());
    return items;
}

bool namesBundle(const std::filesystem::path& archive, const std::string& bundleIdentifier) {
    try {
        const auto info = PlistSerialization::readFile(archive / "Info.plist");
        const auto* properties = info.find("ApplicationProperties");
        const auto* identifier = properties ? properties->find("CFBundleIdentifier") : nullptr;
        return identifier && identifier->string() && *identifier->string() == bundleIdentifier;
    } catch (const std::exception&) {
        return false;
    }
}

} // namespace

std::string nameSuffix(const std::string& version, const std::string& build) {
    return " " + version + " (" + build + ").xcarchive";
}

std::vector<std::filesystem::path> archives(const std::filesystem::path& archivesRoot, const std::string& version,
                                            const std::string& build, const std::string& bundleIdentifier) {
    const auto suffix = nameSuffix(version, build);
    std::vector<std::filesystem::path> found;
    for (const auto& day : listing(archivesRoot)) {
        for (const auto& item : listing(day)) {
            const auto name = item.filename().string();
            // The length test has to come first: for a shorter name the subtraction would wrap
            // around and compare() would throw. With the 19-character suffix " 1.4
            // (57).xcarchive", the name "App 1.4 (57).xcarchive" is compared from position 3.
            if (name.size() >= suffix.size() && name.compare(name.size() - suffix.size(), suffix.size(), suffix) == 0 &&
                namesBundle(item, bundleIdentifier))
                found.push_back(item);
        }
    }
    return found;
}

} // namespace qm::XcodeArchiveSearch
