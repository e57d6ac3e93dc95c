/*
 * Builds the Update Keys pane's texts from the model's projects. rows makes one entry per app with
 * a key and takes its subtitle from backupText; the other functions supply the footnote and the
 * failure text.
 */
#include "Quillmark/UI/Settings/KeysPaneState.hpp"

#include "Platform/Text/Sentence.hpp"

namespace qm::keysPane {

std::vector<KeyRow> rows(const std::vector<Project>& projects, const screens::DateContext& dates) {
    std::vector<KeyRow> out;
    // Apps without a key are left out. Only a pending backup sets the warning flag; a skipped one
    // doesn't.
    for (const auto& project : projects)
        if (project.sparkle)
            out.push_back({project.id, project.name, backupText(project, dates),
                           project.keyBackup.kind == KeyBackupState::Case::pending});
    return out;
}

// Starts with the account, or with nothing when the project has no key, and adds one ending per
// backup state.
std::string backupText(const Project& project, const screens::DateContext& dates) {
    std::string text = project.sparkle ? project.sparkle->account : std::string();
    switch (project.keyBackup.kind) {
    case KeyBackupState::Case::saved:
        return text + " \u00b7 backed up " + screens::abbreviatedDate(project.keyBackup.savedAt, dates);
    case KeyBackupState::Case::notNeeded:
        return text + " \u00b7 made before Quillmark";
    case KeyBackupState::Case::pending:
        return text + " \u00b7 no backup yet";
    case KeyBackupState::Case::dismissed:
        return text + " \u00b7 backup skipped";
    }
    return text;
}

std::string footnote(bool simulateApple) {
    return std::string(simulateApple ? "Kept in files while Apple is simulated." : "Kept in your Keychain.") +
           " Without a key's backup, people's copies of that app can't accept new updates if the key is lost.";
}

std::string footnoteSymbol(bool simulateApple) {
    return simulateApple ? "doc.fill" : "lock.fill";
}

// The reason is added after the sentence is formatted, so braces in it aren't taken for
// placeholders.
std::string backupFailure(const std::string& appName, const std::string& reason) {
    return text::sentence("The backup of {}'s key wasn't saved: ", appName) + reason;
}

} // namespace qm::keysPane
