#pragma once

#include <optional>
#include <string>

namespace qm {

/// How the app starts: a SwiftUI App structure, or an AppKit application delegate.
struct AppLifecycle {
    enum class Kind { swiftUI, appKit };

    Kind kind = Kind::appKit;
    std::string appName;             ///< swiftUI: the structure's name
    std::optional<std::string> file; ///< the source file that declares it (always present for swiftUI)

    static AppLifecycle swiftUI(std::string appName, std::string file) {
        return {Kind::swiftUI, std::move(appName), std::move(file)};
    }
    static AppLifecycle appKit(std::optional<std::string> file = std::nullopt) {
        return {Kind::appKit, {}, std::move(file)};
    }

    bool operator==(const AppLifecycle&) const = default;
};

} // namespace qm
