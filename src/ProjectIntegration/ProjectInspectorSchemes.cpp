// App targets and scheme choices: the first twelve schemes' build settings, read at the same time.
#include "ProjectIntegration/ProjectInspector.hpp"

#include <algorithm>
#include <future>
#include <map>

namespace qm {
namespace fs = std::filesystem;

namespace {

constexpr std::size_t schemeLimit = 12;
const std::string releaseConfiguration = "Release";

} // namespace

// Reads the schemes in parallel but merges them in listing order, so the thread that finishes
// first has no effect on the result.
std::vector<AppTargetInfo> ProjectInspector::appTargets(const fs::path& container, std::stop_token stop) const {
    const SchemeListing listing = listSchemes(container, stop);
    const std::size_t count = std::min(listing.schemes.size(), schemeLimit);
    std::vector<std::future<std::optional<AppTargetInfo>>> children;
    for (std::size_t i = 0; i < count; ++i)
        children.push_back(std::async(std::launch::async, [this, &container, &listing, i, stop] {
            try {
                return showBuildSettings(container, listing.schemes[i], releaseConfiguration, stop);
            } catch (const Error&) {
                return std::optional<AppTargetInfo>(); // a licence complaint too counts as no app here
            }
        }));
    std::map<std::string, AppTargetInfo> byScheme;
    for (std::size_t i = 0; i < count; ++i)
        if (auto record = children[i].get())
            byScheme.emplace(listing.schemes[i], std::move(*record));
    std::vector<AppTargetInfo> out;
    for (const auto& scheme : listing.schemes) {
        auto it = byScheme.find(scheme);
        if (it == byScheme.end())
            continue;
        // Targets without a bundle identifier all carry an empty one, so only the first of them is
        // kept.
        const bool seen = std::any_of(out.begin(), out.end(), [&](const AppTargetInfo& a) {
            return a.bundleIdentifier == it->second.bundleIdentifier;
        });
        if (!seen)
            out.push_back(it->second);
    }
    return out;
}

SchemeChoices ProjectInspector::schemeChoices(const fs::path& container, const fs::path& projectFile,
                                              const std::string& bundleIdentifier, std::stop_token stop) const {
    const SchemeListing listing = listSchemes(container, stop);
    SchemeChoices out;
    if (container.extension() == ".xcodeproj") {
        out.configurations = listing.configurations;
    } else {
        // A workspace's listing carries no configurations, so the project file is listed for them.
        // If that fails they stay empty and the schemes are still returned.
        try {
            out.configurations = listSchemes(projectFile, stop).configurations;
        } catch (const InspectionError&) {
        }
    }
    const std::size_t count = std::min(listing.schemes.size(), schemeLimit);
    std::vector<std::future<SchemeChoice>> children;
    for (std::size_t i = 0; i < count; ++i)
        children.push_back(std::async(std::launch::async, [this, &container, &listing, &bundleIdentifier, i, stop] {
            // Starts as notAnApp and stays so when the scheme has no app or reading it throws, so
            // each scheme read still appears among the choices.
            SchemeChoice choice{listing.schemes[i], SchemeChoice::Kind::notAnApp};
            try {
                if (const auto record = showBuildSettings(container, choice.name, releaseConfiguration, stop))
                    choice.kind = record->bundleIdentifier == bundleIdentifier ? SchemeChoice::Kind::thisApp
                                                                               : SchemeChoice::Kind::otherApp;
            } catch (const Error&) {
            }
            return choice;
        }));
    // A name listed twice keeps its first position.
    std::map<std::string, std::size_t> position;
    for (std::size_t i = 0; i < listing.schemes.size(); ++i)
        position.emplace(listing.schemes[i], i);
    for (auto& child : children)
        out.schemes.push_back(child.get());
    // A listing of A, B, A gives the choices A, B, A; both As share position 0, so they end as A,
    // A, B.
    std::stable_sort(out.schemes.begin(), out.schemes.end(), [&](const SchemeChoice& a, const SchemeChoice& b) {
        return position[a.name] < position[b.name];
    });
    return out;
}

} // namespace qm
