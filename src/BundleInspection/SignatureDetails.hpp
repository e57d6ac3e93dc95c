#pragma once

#include "Platform/Core/Error.hpp"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qm {

/// What codesign's display and entitlements say about a signature.
struct SignatureDetails {
    static constexpr std::string_view getTaskAllowEntitlement = "com.apple.security.get-task-allow";
    static constexpr std::string_view developerIDPrefix = "Developer ID Application:";

    std::optional<std::string> identifier;
    bool isAdHoc = false;
    /// The certificate chain, leaf first, as printed.
    std::vector<std::string> authorities;
    std::optional<std::string> teamID;
    bool hasSecureTimestamp = false;
    bool hardenedRuntime = false;
    bool getTaskAllow = false;
    bool sandboxed = false;
    bool networkClient = false;
    std::vector<std::string> machLookupNames;
    /// The whole display text that was parsed.
    std::string rawOutput;

    friend bool operator==(const SignatureDetails&, const SignatureDetails&) = default;

    /// The first authority that is a Developer ID Application certificate.
    std::optional<std::string> developerIDAuthority() const;

    /// Parses `codesign -d --verbose=4` text and, when given, `codesign -d --entitlements - --xml` bytes.
    /// Never fails: what can't be read stays empty or false.
    static SignatureDetails parse(std::string_view display, const std::optional<Bytes>& entitlements);
};

} // namespace qm
