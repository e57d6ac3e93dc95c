#pragma once

#include "Platform/Core/Error.hpp"
#include "Platform/Json/Json.hpp"
#include "ReleaseCore/Records/NotaryIssue.hpp"

#include <string>
#include <vector>

namespace qm {

/// Apple's notary log in summarised form, with the log exactly as received.
struct NotaryLogReport {
    std::string status;
    std::string summary;
    std::vector<NotaryIssue> issues; ///< in the log's order
    Bytes json;                      ///< the log's own bytes

    bool operator==(const NotaryLogReport&) const = default;
};

namespace json {
/// Keys "status", "summary", "issues", "json" (Base64), all required.
template <> struct Codec<NotaryLogReport> {
    static Json encode(const NotaryLogReport& report);
    static NotaryLogReport decode(const Json& json);
};
} // namespace json

} // namespace qm
