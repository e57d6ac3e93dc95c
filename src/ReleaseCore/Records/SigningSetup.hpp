#pragma once

#include "Platform/Json/Json.hpp"
#include "Platform/Time/Timestamp.hpp"

#include <array>
#include <optional>
#include <string>
#include <string_view>

namespace qm {

/// How a project's exports are signed.
enum class SigningMode { localIdentity, xcodeManaged };

/// "Certificate in your Keychain" or "Managed by Xcode".
std::string_view title(SigningMode mode);

/// One Developer ID signing certificate found in the keychain.
struct SigningIdentity {
    std::string name; ///< "Developer ID Application: <holder> (<team>)"
    std::string sha1; ///< 40 upper-case hex digits of the certificate's DER digest
    std::string teamID;
    std::optional<Timestamp> expires; ///< none: treated as never expiring

    /// The certificate holder's name taken out of `name`.
    std::string personName() const;

    bool operator==(const SigningIdentity&) const = default;
};

struct SigningSetup {
    SigningMode mode = SigningMode::xcodeManaged;
    std::optional<SigningIdentity> identity; ///< set with localIdentity, absent with xcodeManaged

    bool operator==(const SigningSetup&) const = default;
};

namespace json {
template <> struct EnumTraits<SigningMode> {
    static constexpr std::array<std::pair<SigningMode, std::string_view>, 2> cases{{
        {SigningMode::localIdentity, "localIdentity"},
        {SigningMode::xcodeManaged, "xcodeManaged"},
    }};
};
template <> struct Codec<SigningIdentity> {
    static Json encode(const SigningIdentity& value);
    static SigningIdentity decode(const Json& json);
};
template <> struct Codec<SigningSetup> {
    static Json encode(const SigningSetup& value);
    static SigningSetup decode(const Json& json);
};
} // namespace json

} // namespace qm
