#pragma once

#include <string>
#include <variant>
#include <vector>

namespace qm {

/// A value written into a project file: one text or a list of texts.
struct PBXValue {
    std::variant<std::string, std::vector<std::string>> value;

    static PBXValue string(std::string text) { return PBXValue{std::move(text)}; }
    static PBXValue list(std::vector<std::string> items) { return PBXValue{std::move(items)}; }

    bool operator==(const PBXValue&) const = default;
};

} // namespace qm
