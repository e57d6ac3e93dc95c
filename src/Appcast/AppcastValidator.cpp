/*
 * Parses a finished feed and walks its items once, throwing at the first problem. Uniqueness and
 * the newest build are judged over all parsed items, while completeness and download address are
 * judged just for the builds the caller names. Returning normally is the sign of success.
 */
#include "Appcast/AppcastValidator.hpp"

#include "Appcast/AppcastImporter.hpp"
#include "ReleaseCore/Records/BuildNumber.hpp"

#include <vector>

namespace qm {

void AppcastValidator::validate(const Bytes& feed, const std::set<std::string>& buildsToCheck,
                                const Url& downloadPrefix, const std::string& expectedNewest) {
    // The view borrows the bytes of `feed` for the length of this call, so nothing is copied here.
    validate(std::string_view(reinterpret_cast<const char*>(feed.data()), feed.size()), buildsToCheck, downloadPrefix,
             expectedNewest);
}

void AppcastValidator::validate(std::string_view feed, const std::set<std::string>& buildsToCheck,
                                const Url& downloadPrefix, const std::string& expectedNewest) {
    AppcastImporter::Parsed parsed;
    try {
        parsed = AppcastImporter::parse(feed);
    } catch (const AppcastImportError& error) {
        throw AppcastValidationError::unreadable(error.what());
    }

    const std::string prefix = downloadPrefix.text();
    std::set<std::string> seen;
    std::vector<std::string> builds;
    for (const auto& item : parsed.items) {
        if (!seen.insert(item.build).second) {
            throw AppcastValidationError::duplicateBuild(item.build);
        }
        // Recorded before the skip below, so an item outside `buildsToCheck` still counts when the
        // newest build is chosen.
        builds.push_back(item.build);
        if (!buildsToCheck.contains(item.build)) {
            continue;
        }
        if (!item.shortVersion || !item.enclosureURL || !item.length || !item.edSignature ||
            !item.minimumSystemVersion || !item.pubDate) {
            throw AppcastValidationError::incompleteItem(item.build);
        }
        // Searching backwards from position 0 can match only at the start, so this is a
        // starts-with test that doesn't scan the whole address.
        if (item.enclosureURL->rfind(prefix, 0) != 0) {
            throw AppcastValidationError::outsidePrefix(item.build, *item.enclosureURL);
        }
    }

    const auto newest = BuildNumber::highest(builds);
    if (!newest || *newest != expectedNewest) {
        throw AppcastValidationError::newestIsNot(expectedNewest, newest);
    }
}

} // namespace qm
