#pragma once

// Mach-O executable headers as a compiler writes them, for the products the stand-in builds make and the apps
// tests write. Only what the bundle reader looks at: the 64-bit header of each architecture and, for several,
// the universal table. Header-only so tests can use it without the support library.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace qm::standins::machO {

/// (CPU type, CPU subtype)
using Architecture = std::pair<std::uint32_t, std::uint32_t>;
inline constexpr Architecture x86_64{0x1000007, 3};
inline constexpr Architecture arm64{0x100000C, 0};
inline constexpr Architecture arm64e{0x100000C, 0x80000002};

/// The architecture an ARCHS word names; none for one this writer doesn't know.
inline std::optional<Architecture> architecture(std::string_view name) {
    if (name == "x86_64")
        return x86_64;
    if (name == "arm64")
        return arm64;
    if (name == "arm64e")
        return arm64e;
    return std::nullopt;
}

inline void putLittle(std::string& out, std::uint32_t word) {
    for (int i = 0; i < 4; ++i)
        out.push_back(static_cast<char>((word >> (8 * i)) & 0xff));
}

inline void putBig(std::string& out, std::uint32_t word) {
    for (int i = 3; i >= 0; --i)
        out.push_back(static_cast<char>((word >> (8 * i)) & 0xff));
}

/// A 64-bit little-endian executable header (mach_header_64) with no load commands.
inline std::string thin(Architecture arch) {
    std::string out;
    for (std::uint32_t word : {0xFEEDFACFu, arch.first, arch.second, 2u, 0u, 0u, 0x00200085u, 0u})
        putLittle(out, word);
    return out;
}

/// A universal file: the big-endian table with 20-byte entries, then each thin slice at a 4096-byte boundary.
inline std::string universal(const std::vector<Architecture>& archs) {
    std::string out;
    putBig(out, 0xCAFEBABE);
    putBig(out, static_cast<std::uint32_t>(archs.size()));
    std::uint32_t offset = 4096;
    for (const auto& arch : archs) {
        for (std::uint32_t word : {arch.first, arch.second, offset, static_cast<std::uint32_t>(thin(arch).size()), 12u})
            putBig(out, word);
        offset += 4096;
    }
    for (const auto& arch : archs) {
        out.resize(out.size() + (4096 - out.size() % 4096) % 4096, '\0');
        out += thin(arch);
    }
    return out;
}

/// A thin executable for one architecture, a universal one for several.
inline std::string executable(const std::vector<Architecture>& archs) {
    return archs.size() == 1 ? thin(archs.front()) : universal(archs);
}

} // namespace qm::standins::machO
