#pragma once

#include <filesystem>
#include <string_view>

namespace qm::standins {

/// The folder where a stand-in keeps what the real tool would keep with a service or in the keychain:
/// $QM_STANDIN_STATE/<name> when that variable is set and not empty, else
/// $XDG_DATA_HOME/Quillmark/Standins/<name> (XDG_DATA_HOME defaulting to ~/.local/share). Made when missing,
/// private to the user.
std::filesystem::path stateFolder(std::string_view name);

} // namespace qm::standins
