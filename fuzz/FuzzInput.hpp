#pragma once

// Small helpers shared by the fuzz programs: cutting one input into several fields.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace qm::fuzz {

inline std::string_view text(const std::uint8_t* data, std::size_t size) {
    return {reinterpret_cast<const char*>(data), size};
}

/// The input cut at NUL bytes, so one input can carry several strings.
inline std::vector<std::string> fields(std::string_view input) {
    std::vector<std::string> parts;
    std::size_t start = 0;
    while (true) {
        const auto end = input.find('\0', start);
        parts.emplace_back(input.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start));
        if (end == std::string_view::npos)
            break;
        start = end + 1;
    }
    return parts;
}

} // namespace qm::fuzz
