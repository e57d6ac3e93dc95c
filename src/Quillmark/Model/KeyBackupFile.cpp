#include "Quillmark/Model/KeyBackupFile.hpp"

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

} // namespace qm
