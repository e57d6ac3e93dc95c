/*
 * Maps change kinds to their raw texts and back through one table, and builds a change's
 * identifier from that text.
 */
#include "ProjectIntegration/PlannedChange.hpp"

namespace qm {
namespace {

using Kind = PlannedChange::Kind;

// The size must equal the number of rows. A spare row would be value-initialized, so an empty raw
// text would read back as the first kind; a kind without a row gets an empty raw text.
constexpr std::array<std::pair<Kind, std::string_view>, 13> kinds{{
    {Kind::addSparklePackage, "addSparklePackage"},
    {Kind::raiseSparkleRequirement, "raiseSparkleRequirement"},
    {Kind::updateSettings, "updateSettings"},
    {Kind::createInfoPlist, "createInfoPlist"},
    {Kind::editInfoPlist, "editInfoPlist"},
    {Kind::addUpdaterFile, "addUpdaterFile"},
    {Kind::enableHardenedRuntime, "enableHardenedRuntime"},
    {Kind::convertVersions, "convertVersions"},
    {Kind::enableInstallerService, "enableInstallerService"},
    {Kind::enableDownloaderService, "enableDownloaderService"},
    {Kind::addInstallerEntitlement, "addInstallerEntitlement"},
    {Kind::createEntitlements, "createEntitlements"},
    {Kind::linkEntitlements, "linkEntitlements"},
}};

} // namespace

std::string_view rawValue(PlannedChange::Kind kind) {
    for (const auto& [k, raw] : kinds)
        if (k == kind)
            return raw;
    return {};
}

std::optional<PlannedChange::Kind> plannedChangeKind(std::string_view raw) {
    for (const auto& [k, text] : kinds)
        if (text == raw)
            return k;
    return std::nullopt;
}

// An editInfoPlist change of "/a/Info.plist" yields "editInfoPlist/a/Info.plist".
std::string PlannedChange::id() const {
    return std::string(rawValue(kind)) + filePath;
}

} // namespace qm
