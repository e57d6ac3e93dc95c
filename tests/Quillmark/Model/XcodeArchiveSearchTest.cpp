/*
 * Builds a folder tree of Xcode archives and checks which of them a search for one version, build
 * and bundle identifier returns. An archive counts when its folder name ends in the expected
 * suffix and its Info.plist names the app; near misses of both kinds lie beside the matches.
 */
#include "Quillmark/Model/XcodeArchiveSearch.hpp"

#include "Platform/Files/Files.hpp"
#include "Platform/Plist/PlistSerialization.hpp"

#include <gtest/gtest.h>

#include <algorithm>

namespace qm {
namespace {

// Without an identifier the ApplicationProperties dictionary is still written, so the file is a
// valid plist that just lacks the key.
void makeArchive(const std::filesystem::path& archive, const std::optional<std::string>& bundleIdentifier) {
    std::filesystem::create_directories(archive);
    PlistDict properties;
    if (bundleIdentifier)
        properties["CFBundleIdentifier"] = *bundleIdentifier;
    PlistDict info;
    info["ApplicationProperties"] = properties;
    files::writeAtomically(archive / "Info.plist", PlistSerialization::xml(PlistValue(info)));
}

TEST(XcodeArchiveSearchTest, FindsOnlyThisReleasesArchivesOfThisApp) {
    TemporaryFolder temp;
    const auto root = temp.path();
    const auto mine = root / "2025-05-02" / "Pebble 1.4 (57).xcarchive";
    const auto mineOtherDay = root / "2025-05-03" / "Pebble renamed 1.4 (57).xcarchive";
    makeArchive(mine, "dev.example.pebble");
    makeArchive(mineOtherDay, "dev.example.pebble");
    makeArchive(root / "2025-05-02" / "Other 1.4 (57).xcarchive", "dev.example.other");
    // The suffix starts with a space, so 11.4 doesn't pass for 1.4; the bracket before the build
    // keeps 157 from passing for 57.
    makeArchive(root / "2025-05-02" / "Pebble 11.4 (57).xcarchive", "dev.example.pebble");
    makeArchive(root / "2025-05-02" / "Pebble 1.4 (157).xcarchive", "dev.example.pebble");
    makeArchive(root / "2025-05-02" / "Pebble 1.4 (57).xcarchive copy", "dev.example.pebble");
    makeArchive(root / "2025-05-02" / "NoIdentifier 1.4 (57).xcarchive", std::nullopt);
    // An unreadable Info.plist must cost just its own archive, not end the search.
    std::filesystem::create_directories(root / "2025-05-02" / "Broken 1.4 (57).xcarchive");
    files::writeAtomically(root / "2025-05-02" / "Broken 1.4 (57).xcarchive" / "Info.plist", "not a plist");
    files::writeAtomically(root / "loose file 1.4 (57).xcarchive", "");

    auto found = XcodeArchiveSearch::archives(root, "1.4", "57", "dev.example.pebble");
    // A folder may be listed in any order, so the result is sorted before it is compared.
    std::sort(found.begin(), found.end());
    EXPECT_EQ(found, (std::vector<std::filesystem::path>{mine, mineOtherDay}));
    EXPECT_EQ(XcodeArchiveSearch::nameSuffix("1.4", "57"), " 1.4 (57).xcarchive");
}

TEST(XcodeArchiveSearchTest, AMissingArchivesFolderFindsNothing) {
    EXPECT_TRUE(XcodeArchiveSearch::archives("/nonexistent/Archives", "1.0", "1", "x").empty());
}

} // namespace
} // namespace qm
