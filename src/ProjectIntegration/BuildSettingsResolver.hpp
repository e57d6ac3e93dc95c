#pragma once

#include "ProjectIntegration/PBXProj.hpp"

#include <filesystem>
#include <map>
#include <optional>
#include <string>

namespace qm {

/// A target's build settings in one configuration, the way Xcode works them out: what Xcode derives, under the
/// project's base .xcconfig file, the project's settings, the target's base .xcconfig file and the target's
/// settings (each level may refer to the one below with $(inherited), or by naming the setting itself), with
/// command-line settings on top; every
/// $(NAME), ${NAME} and $NAME reference substituted, with the :lower, :upper, :identifier, :c99extidentifier,
/// :rfc1034identifier, :base, :dir, :file and :suffix modifiers. An unknown setting reads as empty.
class BuildSettingsResolver final {
public:
    struct Context {
        std::filesystem::path projectFile; ///< the .xcodeproj
        std::string configuration;         ///< a name the target may not have; then its default configuration
        std::optional<std::filesystem::path> derivedDataPath;
        std::map<std::string, std::string> overrides; ///< NAME=value arguments
        std::map<std::string, std::string> environment; ///< HOME, USER, …
    };

    /// Every setting by name.
    static std::map<std::string, std::string> resolve(const PBXProj& project, const PBXProj::Target& target,
                                                      const Context& context);
    /// The assignments of an .xcconfig file with its #include files (relative to the including file; #include?
    /// for optional ones), later lines overriding earlier ones and building on them through $(inherited) or a
    /// reference to the setting itself. A value ends before a last ";". Conditional assignments apply only for a
    /// matching [config=…]. A missing or looping include is skipped.
    static std::map<std::string, std::string> readXcconfig(const std::filesystem::path& file,
                                                          const std::string& configuration);
    /// Substitutes references in one value against a flat settings map.
    static std::string expand(const std::string& value, const std::map<std::string, std::string>& settings);
};

} // namespace qm
