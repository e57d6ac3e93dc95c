/*
 * Reads sandbox settings out of property-list values and works out which update requirements an
 * app fails to meet. The plist readers turn loosely typed values into plain switches and names,
 * the form a SparkleSandboxState holds. Its missing() lists the gaps, which can then be worded for
 * the user or turned into the entitlement names to add.
 */
#include "ReleaseCore/Records/SparkleSandbox.hpp"

#include <algorithm>

namespace qm {

namespace {

// The platform string's Boolean reading: leading white space, an optional sign and leading zeros are
// skipped; then "Y", "y", "T", "t" or a digit 1-9 reads as true, and the rest of the text is ignored.
bool stringBoolValue(std::string_view s) {
    std::size_t i = 0;
    while (i < s.size() &&
           (s[i] == ' ' || s[i] == '\t' || s[i] == '\n' || s[i] == '\r' || s[i] == '\f' || s[i] == '\v'))
        ++i;
    if (i < s.size() && (s[i] == '+' || s[i] == '-'))
        ++i;
    while (i < s.size() && s[i] == '0')
        ++i;
    // Text made only of blanks, a sign and zeros, such as "0" or "-00", ends here as false.
    if (i >= s.size())
        return false;
    const char c = s[i];
    // Only this one character decides: " +007" stops at "7" and is true, "NO" stops at "N" and is
    // false.
    return c == 'Y' || c == 'y' || c == 'T' || c == 't' || (c >= '1' && c <= '9');
}

bool contains(const std::vector<std::string>& names, const std::string& name) {
    return std::find(names.begin(), names.end(), name) != names.end();
}

} // namespace

namespace SparkleSandbox {

// Tries each stored type in turn, so a switch written as true, 1, 1.0 or "YES" reads the same. An
// absent value or another type, such as an array, is off.
bool isOn(const PlistValue* value) {
    if (value == nullptr)
        return false;
    if (const auto* b = value->get<bool>())
        return *b;
    if (const auto* i = value->get<std::int64_t>())
        return *i != 0;
    if (const auto* d = value->get<double>())
        return *d != 0.0;
    if (const auto* s = value->string())
        return stringBoolValue(*s);
    return false;
}

std::vector<std::string> lookupNames(const PlistValue* value) {
    if (value == nullptr)
        return {};
    if (const auto* s = value->string())
        return {*s};
    const auto* array = value->array();
    if (array == nullptr)
        return {};
    std::vector<std::string> names;
    for (const auto& element : *array) {
        const auto* s = element.string();
        // One element that isn't a string voids the whole list, including the names already
        // collected.
        if (s == nullptr)
            return {};
        names.push_back(*s);
    }
    return names;
}

} // namespace SparkleSandbox

std::string summary(SparkleSandboxRequirement requirement) {
    switch (requirement) {
    case SparkleSandboxRequirement::installerLauncher:
        return "SUEnableInstallerLauncherService isn't on, so Sparkle can't start its installer.";
    case SparkleSandboxRequirement::installerConnection:
        return "The entitlements don't list " + std::string(SparkleSandbox::installerLookupName) +
               ", so the app can't reach Sparkle's installer.";
    case SparkleSandboxRequirement::installerStatus:
        return "The entitlements don't list " + std::string(SparkleSandbox::statusLookupName) +
               ", so the app can't see the installer's progress.";
    case SparkleSandboxRequirement::downloader:
        return "The app has no outgoing network access and " + std::string(SparkleSandbox::downloaderKey) +
               " isn't on, so it can't download updates.";
    }
    // Reached only by a value outside the enumerators; each named case returns above.
    return {};
}

// The result's order is fixed by the two checks, not by the order of the input, and a repeated
// requirement still adds its name once. The names keep their build-setting reference unexpanded,
// as entitlements source needs.
std::vector<std::string> missingLookupNames(const std::vector<SparkleSandboxRequirement>& missing) {
    std::vector<std::string> names;
    if (std::ranges::find(missing, SparkleSandboxRequirement::installerStatus) != missing.end())
        names.emplace_back(SparkleSandbox::statusLookupName);
    if (std::ranges::find(missing, SparkleSandboxRequirement::installerConnection) != missing.end())
        names.emplace_back(SparkleSandbox::installerLookupName);
    return names;
}

std::vector<SparkleSandboxRequirement> SparkleSandboxState::missing(std::string_view bundleIdentifier) const {
    const std::string id(bundleIdentifier);
    std::vector<SparkleSandboxRequirement> result;
    if (!installerLauncher)
        result.push_back(SparkleSandboxRequirement::installerLauncher);
    // Either the service switch or the exact lookup name is enough. For "com.example.app" the name
    // is "com.example.app-spki"; an entry still holding the unexpanded build setting doesn't
    // match.
    if (!installerConnection && !contains(lookupNames, id + "-spki"))
        result.push_back(SparkleSandboxRequirement::installerConnection);
    if (!installerStatus && !contains(lookupNames, id + "-spks"))
        result.push_back(SparkleSandboxRequirement::installerStatus);
    // An app with its own outgoing network access needs no downloader service, so this is missing
    // only when both are off.
    if (!downloader && !outgoingNetwork)
        result.push_back(SparkleSandboxRequirement::downloader);
    return result;
}

} // namespace qm
