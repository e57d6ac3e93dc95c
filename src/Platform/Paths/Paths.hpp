#pragma once

#include <filesystem>
#include <map>
#include <string>

namespace qm {

/// The per-user folders of the app on Linux (XDG base directories). A value: tests build one with their own roots.
struct Paths {
    std::filesystem::path home;       ///< the user's home folder
    std::filesystem::path dataHome;   ///< $XDG_DATA_HOME, default ~/.local/share
    std::filesystem::path cacheHome;  ///< $XDG_CACHE_HOME, default ~/.cache
    std::filesystem::path stateHome;  ///< $XDG_STATE_HOME, default ~/.local/state
    std::filesystem::path configHome; ///< $XDG_CONFIG_HOME, default ~/.config

    /// Reads HOME and the XDG variables from the given map. A variable that is missing, empty or not an
    /// absolute path falls back to its default; a missing HOME falls back to the user database, then to the
    /// temporary folder, so this never fails.
    static Paths fromEnvironment(const std::map<std::string, std::string>& environment);
    /// The same from the process environment.
    static Paths current();
    /// Every root under one folder (for tests): home is the folder itself.
    static Paths under(const std::filesystem::path& root);

    std::filesystem::path dataFolder() const { return dataHome / "Quillmark"; }
    std::filesystem::path cachesFolder() const { return cacheHome / "Quillmark"; }
    std::filesystem::path logsFolder() const { return stateHome / "Quillmark" / "Logs"; }
    std::filesystem::path configFolder() const { return configHome / "Quillmark"; }

    friend bool operator==(const Paths&, const Paths&) = default;
};

} // namespace qm
