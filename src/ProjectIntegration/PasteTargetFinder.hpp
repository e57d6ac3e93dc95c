#pragma once

#include "ReleaseCore/Records/Project.hpp"

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace qm {

/// Finds the source file of a user's app where the two lines that start the updater belong: the file of the
/// SwiftUI `App` marked `@main`, or, for an AppKit app, the first file that mentions `NSApplicationDelegate`.
/// Reads the project's folder without changing anything; the walk is in sorted name order, so the answer doesn't
/// depend on the file system's order, and it is bounded, so a huge tree costs a bounded time. Blocking: callers
/// on the main thread run it in the background.
namespace PasteTargetFinder {

struct Limits {
    std::size_t swiftFiles = 600; ///< Swift files looked at, those in derived data included
    std::size_t entries = 20'000; ///< files and folders visited, whatever they are
};

/// The search over `folder`: hidden items and the insides of packages are passed over, and so are files below a
/// "DerivedData" folder; unreadable and non-UTF-8 files count as no match. Never throws.
std::optional<std::string> find(const std::filesystem::path& folder, bool swiftUILifecycle, Limits limits = {});

/// The text holds "@main" and a type declared as conforming to `App` (":" then `App` as a whole word).
bool declaresSwiftUIApp(std::string_view text);

} // namespace PasteTargetFinder

/// The paste target of a connected project: the search over the folder that holds its container.
std::optional<std::string> findPasteTarget(const Project& project);

} // namespace qm
