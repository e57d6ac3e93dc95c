#pragma once

// Mach-O executable headers as a compiler writes them, for the products the stand-in builds make. Only what the
// bundle reader looks at: the 64-bit header of each architecture and, for several, the universal table.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace qm::standins::machO {

/// (CPU type, CPU subtype)
using Architecture = std::pair<std::uint32_t, std::uint32_t>;

inline std::optional<Architecture> architecture(std::string_view name) {
    if (name == "x86_64")
        return Architecture{0x1000007, 3};
    if (name == "arm64")
        return Architecture{0x100000C, 0};
    if (name == "arm64e")
        return Architecture{0x100000C, 0x80000002};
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

/// mach_header_64 of an executable with no load commands.
inline std::string thin(Architecture arch) {
    std::string out;
    for (std::uint32_t word : {0xFEEDFACFu, arch.first, arch.second, 2u, 0u, 0u, 0x00200085u, 0u})
        putLittle(out, word);
    return out;
}

/// One thin header for one architecture; the big-endian universal table with each slice at a 4096-byte
/// boundary for several.
inline std::string executable(const std::vector<Architecture>& archs) {
    if (archs.size() == 1)
        return thin(archs.front());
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

} // namespace qm::standins::machO
