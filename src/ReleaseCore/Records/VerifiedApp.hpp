#pragma once

#include "Platform/Json/Json.hpp"

#include <optional>
#include <string>
#include <vector>

namespace qm {

/// What the bundle verifier read from the exported app and its code signature.
struct VerifiedApp {
    std::string bundleIdentifier;
    std::string version;
    std::string build;
    std::string bundleName;
    /// Empty when the app declares none.
    std::string minimumSystemVersion;
    std::vector<std::string> architectures;
    std::optional<std::string> sparkleVersion;
    std::optional<std::string> feedURL;
    std::optional<std::string> publicKey;
    /// The "Developer ID Application:" authority, or "Ad-hoc (simulated Developer ID)".
    std::optional<std::string> signingAuthority;
    std::optional<std::string> teamID;

    bool operator==(const VerifiedApp&) const = default;
};

namespace json {
template <> struct Codec<VerifiedApp> {
    static Json encode(const VerifiedApp& app);
    static VerifiedApp decode(const Json& json);
};
} // namespace json

} // namespace qm
