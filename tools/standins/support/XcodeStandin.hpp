#pragma once

// What the stand-in Xcode tools (xcode-select, xcodebuild) agree on: where the developer folder is, which
// Xcode it holds and whether that Xcode is usable. Header-only so tests can use it without the support library.
//
// Developer folder: $DEVELOPER_DIR when set and not empty, else $QM_STANDIN_DEVELOPER_DIR, else
// <folder of the stand-ins>/../Xcode.app/Contents/Developer.
// Version: $QM_STANDIN_XCODE_VERSION and $QM_STANDIN_XCODE_BUILD, defaulting to 26.1 and 17B55.
// State: $QM_STANDIN_XCODE_STATE ("missing", "license", "first-launch"), or a marker file in the developer
// folder (.standin-xcode-missing, .standin-license-pending, .standin-first-launch-pending); otherwise ready.

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>
#include <system_error>

namespace qm::standins {

enum class XcodeState { ready, missing, licensePending, firstLaunchPending };

inline constexpr std::string_view missingMarker = ".standin-xcode-missing";
inline constexpr std::string_view licenseMarker = ".standin-license-pending";
inline constexpr std::string_view firstLaunchMarker = ".standin-first-launch-pending";

inline std::string environmentValue(const char* name) {
    const char* value = std::getenv(name);
    return value != nullptr ? std::string(value) : std::string();
}

/// The running program's own file, from the kernel rather than from argv or a search path.
inline std::filesystem::path ownExecutable() {
    std::error_code ec;
    auto path = std::filesystem::read_symlink("/proc/self/exe", ec);
    return ec ? std::filesystem::path() : path;
}

inline std::filesystem::path standinDeveloperDir() {
    if (auto dir = environmentValue("DEVELOPER_DIR"); !dir.empty())
        return dir;
    if (auto dir = environmentValue("QM_STANDIN_DEVELOPER_DIR"); !dir.empty())
        return dir;
    return (ownExecutable().parent_path().parent_path() / "Xcode.app" / "Contents" / "Developer").lexically_normal();
}

inline XcodeState standinXcodeState(const std::filesystem::path& developerDir) {
    const std::string state = environmentValue("QM_STANDIN_XCODE_STATE");
    if (state == "missing")
        return XcodeState::missing;
    if (state == "license")
        return XcodeState::licensePending;
    if (state == "first-launch")
        return XcodeState::firstLaunchPending;
    std::error_code ec;
    if (std::filesystem::exists(developerDir / missingMarker, ec))
        return XcodeState::missing;
    if (std::filesystem::exists(developerDir / licenseMarker, ec))
        return XcodeState::licensePending;
    if (std::filesystem::exists(developerDir / firstLaunchMarker, ec))
        return XcodeState::firstLaunchPending;
    return XcodeState::ready;
}

inline std::string standinXcodeVersion() {
    auto version = environmentValue("QM_STANDIN_XCODE_VERSION");
    return version.empty() ? "26.1" : version;
}

inline std::string standinXcodeBuild() {
    auto build = environmentValue("QM_STANDIN_XCODE_BUILD");
    return build.empty() ? "17B55" : build;
}

} // namespace qm::standins
