#pragma once

#include "Platform/Uuid/Uuid.hpp"
#include "Quillmark/ReleaseScreens/ScreenFormats.hpp"
#include "ReleaseCore/Records/Project.hpp"

#include <string>
#include <vector>

namespace qm {

/// One app of the Update Keys pane.
struct KeyRow {
    Uuid projectID;
    std::string name;
    std::string subtitle;       ///< where the key is kept and how its backup stands
    bool backupPending = false; ///< drawn in warning colours
    bool operator==(const KeyRow&) const = default;
};

namespace keysPane {

/// The apps with an update key, in the model's order.
std::vector<KeyRow> rows(const std::vector<Project>& projects, const screens::DateContext& dates = {});
/// The key's account followed by how its backup stands (" · backed up <date>", " · no backup yet", …).
std::string backupText(const Project& project, const screens::DateContext& dates = {});

/// Stands in the card when no app has a key.
inline constexpr const char* noKeysMessage = "Each app you connect gets an update key, or keeps the one it has.";
/// The note under the card: where keys are kept, and why a backup matters.
std::string footnote(bool simulateApple);
std::string footnoteSymbol(bool simulateApple);

/// What the pane shows under an app whose backup couldn't be saved.
std::string backupFailure(const std::string& appName, const std::string& reason);

} // namespace keysPane
} // namespace qm
