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

namespace http {
/// Header names compare this way.
bool equalsIgnoringAsciiCase(std::string_view a, std::string_view b);
/// The standard reason phrase of a status ("Forbidden" for 403); "Unknown" for codes it doesn't know.
std::string_view reasonPhrase(int statusCode);
} // namespace http

} // namespace qm
