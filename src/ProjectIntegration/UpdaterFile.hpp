#pragma once

#include "ProjectIntegration/AppLifecycle.hpp"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qm {

/// The source file added to an app that never starts the update framework's updater: it defines the updater
/// object and the "Check for Updates…" item; two lines the user pastes create and show them.
namespace UpdaterFile {

inline constexpr std::string_view fileName = "CheckForUpdates.swift";

extern const std::string_view appKitTemplate;
extern const std::string_view swiftUITemplate;

/// One line for the user to paste, and where it goes.
struct Snippet {
    std::string placement;
    std::string code;
    bool operator==(const Snippet&) const = default;
};

/// The file's text for the app's life cycle ("template" in the design; a keyword in C++).
std::string_view templateFor(const AppLifecycle& lifecycle);
/// The two lines to paste, in order.
std::vector<Snippet> snippets(const AppLifecycle& lifecycle);
/// The source file the life cycle was found in.
std::optional<std::string> file(const AppLifecycle& lifecycle);

} // namespace UpdaterFile
} // namespace qm
