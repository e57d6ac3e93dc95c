/*
 * Works out the home folder and the XDG data, cache, state and config folders from an environment
 * map, the process environment or a fixed root. Home is settled first, because the fallback of
 * every other folder is built from it. No folder is created here.
 */
#include "Platform/Paths/Paths.hpp"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <vector>

namespace qm {
namespace {

namespace fs = std::filesystem;

std::string lookup(const std::map<std::string, std::string>& environment, const std::string& name) {
    auto it = environment.find(name);
    return it == environment.end() ? std::string() : it->second;
}

// XDG folders must be absolute; a relative value is ignored as the base-directory rules require.
bool usable(const std::string& value) {
    return !value.empty() && value.front() == '/';
}

fs::path homeFromUserDatabase() {
    // sysconf gives -1 when it has no fixed limit, hence the fallback size.
    long size = sysconf(_SC_GETPW_R_SIZE_MAX);
    std::vector<char> buffer(size > 0 ? static_cast<std::size_t>(size) : 16384);
    passwd entry{};
    passwd* result = nullptr;
    // A user without an entry yields 0 with a null result, so both are tested. The strings of the
    // entry live in `buffer`; returning a path copies the folder name before the buffer goes.
    if (getpwuid_r(getuid(), &entry, buffer.data(), buffer.size(), &result) == 0 && result != nullptr &&
        result->pw_dir != nullptr && usable(result->pw_dir))
        return result->pw_dir;
    std::error_code ec;
    auto temporary = fs::temp_directory_path(ec);
    return ec ? fs::path("/tmp") : temporary;
}

fs::path folder(const std::map<std::string, std::string>& environment, const char* name, const fs::path& fallback) {
    auto value = lookup(environment, name);
    return usable(value) ? fs::path(value) : fallback;
}

} // namespace

Paths Paths::fromEnvironment(const std::map<std::string, std::string>& environment) {
    Paths paths;
    auto home = lookup(environment, "HOME");
    paths.home = usable(home) ? fs::path(home) : homeFromUserDatabase();
    // With HOME "/home/a", an XDG_DATA_HOME of "data" is relative and gives
    // "/home/a/.local/share", while "/data" is taken as it is.
    paths.dataHome = folder(environment, "XDG_DATA_HOME", paths.home / ".local" / "share");
    paths.cacheHome = folder(environment, "XDG_CACHE_HOME", paths.home / ".cache");
    paths.stateHome = folder(environment, "XDG_STATE_HOME", paths.home / ".local" / "state");
    paths.configHome = folder(environment, "XDG_CONFIG_HOME", paths.home / ".config");
    return paths;
}

Paths Paths::current() {
    std::map<std::string, std::string> environment;
    // Unset variables are left out of the map, since a null pointer can't be assigned to a string.
    for (const char* name : {"HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME", "XDG_STATE_HOME", "XDG_CONFIG_HOME"})
        if (const char* value = std::getenv(name))
            environment[name] = value;
    return fromEnvironment(environment);
}

Paths Paths::under(const fs::path& root) {
    // Values go by position, in the order home, data, cache, state, config; the environment plays
    // no part.
    return Paths{root, root / ".local" / "share", root / ".cache", root / ".local" / "state", root / ".config"};
}

} // namespace qm
