/*
 * Builds the backup's names from the app's name and one shared ending, so the file name with
 * ".txt" and the title without it stay in step, and words the save panel's message.
 */
#include "Quillmark/Model/KeyBackupFile.hpp"

#include "Platform/Text/Sentence.hpp"
#include "ReleaseCore/Records/ReleaseNaming.hpp"

namespace qm {

namespace {
constexpr std::string_view backupEnding = " Update Key Backup";
} // namespace

std::string keyBackupFileName(std::string_view appName) {
    return ReleaseNaming::fileName(appName, std::string(backupEnding) + ".txt");
}

std::string keyBackupFileTitle(std::string_view appName) {
    return ReleaseNaming::fileName(appName, backupEnding);
}

std::string keyBackupPanelMessage(std::string_view appName) {
    return text::sentence("This file is the private key that signs {}'s updates. Keep it somewhere safe.", appName);
}

} // namespace qm
