#pragma once

#include "BundleInspection/BundleInfo.hpp"
#include "BundleInspection/BundleReadError.hpp"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

/// Reads a built app bundle without running anything and without writing. Stateless; safe from any thread.
namespace qm::BundleReader {

/// Only bytes this far into the executable are looked at for its architectures.
inline constexpr std::size_t headerReadLimit = 4096;

/// Throws BundleReadError only when Contents/Info.plist is missing, unreadable or not a dictionary;
/// every other fact that can't be read comes back empty, absent or false.
BundleInfo read(const std::filesystem::path& bundle);

/// The architectures named by the executable's Mach-O header (thin or universal); empty when unreadable.
std::vector<std::string> architectures(const std::filesystem::path& executable);

/// "i386", "x86_64", "arm64", "arm64e" or "cpu-<type in hex>".
std::string architectureName(std::uint32_t cpuType, std::uint32_t cpuSubtype);

/// The embedded Sparkle.framework's CFBundleShortVersionString.
std::optional<std::string> sparkleVersion(const std::filesystem::path& bundle);

/// The .xpc bundles inside the embedded Sparkle.framework, without the extension, sorted.
std::vector<std::string> sparkleXPCServices(const std::filesystem::path& bundle);

} // namespace qm::BundleReader
