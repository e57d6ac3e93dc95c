#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace qm {

/// The status and header fields of an HTTP answer.
struct HTTPResponse {
    int statusCode = 0;
    /// Header fields as received, names in their received case.
    std::vector<std::pair<std::string, std::string>> headerFields;

    /// The value of the first field with this name, compared without regard to ASCII case.
    std::optional<std::string> header(std::string_view name) const;

    friend bool operator==(const HTTPResponse&, const HTTPResponse&) = default;
};

} // namespace qm
