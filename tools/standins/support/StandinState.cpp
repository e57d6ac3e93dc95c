/*
 * Picks the root from the environment anew on each call, then makes the named folder below it.
 */
#include "support/StandinState.hpp"

#include "Platform/Files/Files.hpp"

#include <cstdlib>
#include <string>

namespace qm::standins {

std::filesystem::path stateFolder(std::string_view name) {
    std::filesystem::path root;
    // An empty variable counts as unset. This one is the root itself, without the
    // Quillmark/Standins folders the default root gets.
    if (const char* state = std::getenv("QM_STANDIN_STATE"); state != nullptr && *state != '\0') {
        root = state;
    } else {
        const char* data = std::getenv("XDG_DATA_HOME");
        const char* home = std::getenv("HOME");
        if (data != nullptr && *data != '\0')
            root = data;
        else
            root = std::filesystem::path(home != nullptr ? home : "/tmp") / ".local" / "share";
        root = root / "Quillmark" / "Standins";
    }
    auto folder = root / std::string(name);
    files::createPrivateFolder(folder);
    return folder;
}

} // namespace qm::standins
