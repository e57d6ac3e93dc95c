#pragma once

#include "Platform/Time/Timestamp.hpp"
#include "Quillmark/Model/EnvironmentStatus.hpp"
#include "Quillmark/ReleaseScreens/ScreenFormats.hpp"

#include <optional>
#include <string>

namespace qm {

/// What the Signing & Notarization pane reads: the environment status, whether Apple is simulated, when the
/// notarization key was added, whether a release depends on it now, and whether an Xcode was chosen.
struct ApplePaneState {
    EnvironmentStatus status;
    bool simulateApple = false;
    std::optional<Timestamp> notaryAddedAt;
    bool notaryKeyInUse = false;
    bool developerDirSet = false; ///< QMDeveloperDir holds an Xcode chosen here

    bool operator==(const ApplePaneState&) const = default;
};

namespace applePane {

/// The signing certificate's line: simulated, none, or the first identity's holder (with its expiry date).
std::string certificateText(const ApplePaneState& state, const screens::DateContext& dates = {});
/// Ready while Apple is simulated or an identity was found; an expiry date changes nothing.
bool certificateReady(const ApplePaneState& state);

/// The notarization key's line: not set up, the key (added on its date), or what is wrong with it.
std::string notaryText(const ApplePaneState& state, const screens::DateContext& dates = {});
/// Ready only once Apple accepted the key.
bool notaryReady(const ApplePaneState& state);
/// "Change…" once a key is set up, "Set Up…" before.
std::string notaryButtonTitle(const ApplePaneState& state);
/// The key can't change while a release depends on it; the button then says why.
bool notaryButtonEnabled(const ApplePaneState& state);
std::string notaryButtonHelp(const ApplePaneState& state);

/// The Xcode's line: looking, not found, or its version and name with what is wrong with it.
std::string xcodeText(const ApplePaneState& state);
/// Ready when an Xcode was found, its licence is accepted and its version is tested.
bool xcodeReady(const ApplePaneState& state);

/// The developer folder to store for an Xcode application chosen in the panel.
std::string developerDirFor(const std::string& xcodeApp);

inline constexpr const char* xcodePanelMessage = "Choose the Xcode Quillmark builds with.";
inline constexpr const char* keyInUseHelp = "A release is working. Change the key when it finishes.";

} // namespace applePane
} // namespace qm
