#pragma once

#include "Platform/Json/Json.hpp"

#include <optional>
#include <string>

namespace qm {

/// One issue listed in Apple's notary log.
struct NotaryIssue {
    std::optional<std::string> path; ///< the file inside the submission the issue is about
    std::string message;
    std::string severity;

    bool operator==(const NotaryIssue&) const = default;
};

namespace json {
/// "path" is written only when present; "message" and "severity" are required.
template <> struct Codec<NotaryIssue> {
    static Json encode(const NotaryIssue& issue);
    static NotaryIssue decode(const Json& json);
};
} // namespace json

} // namespace qm
