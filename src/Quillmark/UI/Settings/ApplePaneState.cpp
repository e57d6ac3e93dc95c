/*
 * Turns a snapshot of the Apple setup into the texts and ready flags for the certificate, the
 * notary key and Xcode. Each text and its ready flag test the state separately, so a new case in
 * one needs a matching look at the other.
 */
#include "Quillmark/UI/Settings/ApplePaneState.hpp"

#include "BuildEngine/XcodeProbe.hpp"
#include "Platform/Text/Sentence.hpp"

#include <filesystem>

namespace qm::applePane {

std::string certificateText(const ApplePaneState& state, const screens::DateContext& dates) {
    // Simulation wins over the Keychain: a real identity is not named while it is on.
    if (state.simulateApple)
        return "Simulated Developer \u00b7 nothing is signed with your certificate";
    if (state.status.identities.empty())
        return "None in your Keychain \u00b7 Xcode signs for you";
    // With several identities only the first is described; the check above guarantees there is
    // one.
    const auto& identity = state.status.identities.front();
    std::string text = text::sentence("{} \u00b7 found in your Keychain", identity.personName());
    if (identity.expires)
        text += " \u00b7 expires " + screens::abbreviatedDate(*identity.expires, dates);
    return text;
}

bool certificateReady(const ApplePaneState& state) {
    return state.simulateApple || !state.status.identities.empty();
}

std::string notaryText(const ApplePaneState& state, const screens::DateContext& dates) {
    if (!state.status.notaryProfile)
        return "Not set up yet";
    // The leading space lets this follow the key's name directly, and without a date nothing is
    // added.
    const std::string added =
        state.notaryAddedAt ? " added " + screens::abbreviatedDate(*state.notaryAddedAt, dates) : std::string();
    // A key whose validity is not known yet reads as fine here, while notaryReady() stays false
    // until it is known to be valid.
    if (state.status.notaryValid.value_or(true))
        return (state.simulateApple ? "Simulated key" : "App Store Connect key") + added;
    return "App Store Connect key" + added + " \u00b7 " + state.status.notaryMessage.value_or("needs attention");
}

bool notaryReady(const ApplePaneState& state) {
    return state.status.notaryValid == true;
}

std::string notaryButtonTitle(const ApplePaneState& state) {
    return state.status.notaryProfile ? "Change\u2026" : "Set Up\u2026";
}

bool notaryButtonEnabled(const ApplePaneState& state) {
    return !state.notaryKeyInUse;
}

std::string notaryButtonHelp(const ApplePaneState& state) {
    return state.notaryKeyInUse ? keyInUseHelp : "";
}

std::string xcodeText(const ApplePaneState& state) {
    const auto& xcode = state.status.xcode;
    // "Not found" needs a finished check; until then a missing Xcode only means the search is
    // still on.
    if (!xcode)
        return state.status.xcodeChecked ? "Not found" : "Looking\u2026";
    // For an app at /Applications/Xcode.app the name is "Xcode.app".
    const std::string name = state.developerDirSet
                                 ? std::filesystem::path(XcodeProbe::appPath(xcode->developerDir)).filename().string()
                                 : std::string("the one your Mac uses by default");
    std::string text = text::sentence("{}, {}", xcode->version, name);
    // Both notes can apply, the license first; xcodeReady() is true only when neither does.
    if (!xcode->licenseAccepted)
        text += " \u00b7 license not accepted";
    if (!xcode->isTested())
        text += " \u00b7 not tested with Quillmark";
    return text;
}

bool xcodeReady(const ApplePaneState& state) {
    return state.status.xcode && state.status.xcode->licenseAccepted && state.status.xcode->isTested();
}

std::string developerDirFor(const std::string& xcodeApp) {
    // "/Applications/Xcode.app" gives "/Applications/Xcode.app/Contents/Developer"; the path is
    // only joined, not looked up on disk.
    return (std::filesystem::path(xcodeApp) / "Contents" / "Developer").string();
}

} // namespace qm::applePane
