#pragma once

#include <chrono>
#include <cstdint>
#include <string_view>

// Fixed values shared across the program; read-only and safe from any thread.
namespace qm::Constants {

/// The layout version every stored record carries, and the newest one the store reads.
inline constexpr std::int64_t schemaVersion = 1;
/// Most user-perceived characters cleaned release notes may hold.
inline constexpr std::int64_t maxNotesLength = 4000;
/// Most user-perceived characters of a trimmed version text.
inline constexpr std::int64_t maxVersionLength = 64;
/// A whole build number: one to four groups of one to nine ASCII digits, separated by single dots.
inline constexpr std::string_view buildNumberPattern = R"(^[0-9]{1,9}(\.[0-9]{1,9}){0,3}$)";

inline constexpr std::chrono::seconds retryBase{5};
inline constexpr std::chrono::seconds retryCap{600};
inline constexpr std::int64_t retryAttempts = 20;
inline constexpr std::chrono::seconds pollFast{30};
inline constexpr std::chrono::seconds pollFastWindow{600};
inline constexpr std::chrono::seconds pollSlow{120};

/// Most characters of a file-safe name made from an app, track or version name.
inline constexpr std::int64_t maxSafeNameLength = 64;
inline constexpr std::string_view fallbackAppName = "App";
inline constexpr std::string_view appcastFileName = "appcast.xml";
inline constexpr std::string_view archiveContentType = "application/octet-stream";
inline constexpr std::string_view minimumSparkleVersion = "2.4";
/// Oldest update framework version that shows Markdown release notes formatted.
inline constexpr std::string_view markdownNotesSparkleVersion = "2.9";
/// The update framework's source package, added as a dependency of the user's project.
inline constexpr std::string_view sparklePackageURL = "https://github.com/sparkle-project/Sparkle";
/// Lowest version of the package requirement written into projects (up to the next major one).
inline constexpr std::string_view sparklePackageVersion = "2.10.0";
/// Keychain service under which the update framework's key tools store update keys.
inline constexpr std::string_view sparkleKeychainService = "https://sparkle-project.org";
/// Lines of a failed tool's output kept in a stage failure's details.
inline constexpr std::int64_t failureOutputLines = 30;
/// Releases, newest first, whose archive files the store keeps.
inline constexpr std::int64_t archivesKept = 3;
inline constexpr std::int64_t backupsKept = 20;
/// Largest feed, in bytes, that is downloaded or parsed.
inline constexpr std::int64_t maxFeedBytes = 8388608;
/// Relative to the home folder; used when QMReleasesRoot is not set.
inline constexpr std::string_view defaultReleasesFolder = "Quillmark/Releases";
inline constexpr std::string_view feedCacheControl = "no-cache";
inline constexpr std::string_view archiveCacheControl = "public, max-age=31536000, immutable";

} // namespace qm::Constants
