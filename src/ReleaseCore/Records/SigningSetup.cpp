/*
 * Gives each signing mode its display title, takes the holder's name out of a certificate name,
 * and converts signing choices to and from JSON. A setup's record holds its identity's record
 * under one key, and both that identity and its expiry date are read as optional.
 */
#include "ReleaseCore/Records/SigningSetup.hpp"

namespace qm {

namespace {

std::string trimSpacesAndTabs(std::string_view s) {
    const auto first = s.find_first_not_of(" \t");
    // Text that is empty or all blanks has to leave here: substr throws when its start is npos.
    if (first == std::string_view::npos)
        return {};
    const auto last = s.find_last_not_of(" \t");
    return std::string(s.substr(first, last - first + 1));
}

} // namespace

std::string_view title(SigningMode mode) {
    return mode == SigningMode::localIdentity ? "Certificate in your Keychain" : "Managed by Xcode";
}

// Cuts after the first colon, then before the last "(", and trims the rest. "Kind: Holder (West)
// (TEAM)" gives "Holder (West)"; a name with neither mark comes back whole, only trimmed.
std::string SigningIdentity::personName() const {
    std::string_view rest = name;
    if (auto colon = rest.find(':'); colon != std::string_view::npos)
        rest.remove_prefix(colon + 1);
    if (auto paren = rest.rfind('('); paren != std::string_view::npos)
        rest = rest.substr(0, paren);
    return trimSpacesAndTabs(rest);
}

namespace json {

Json Codec<SigningIdentity>::encode(const SigningIdentity& value) {
    return Writer()
        .set("name", value.name)
        .set("sha1", value.sha1)
        .set("teamID", value.teamID)
        .set("expires", value.expires)
        .take();
}

SigningIdentity Codec<SigningIdentity>::decode(const Json& json) {
    Reader r(json);
    return SigningIdentity{
        .name = r.required<std::string>("name"),
        .sha1 = r.required<std::string>("sha1"),
        .teamID = r.required<std::string>("teamID"),
        .expires = r.optional<Timestamp>("expires"),
    };
}

Json Codec<SigningSetup>::encode(const SigningSetup& value) {
    return Writer().set("mode", value.mode).set("identity", value.identity).take();
}

SigningSetup Codec<SigningSetup>::decode(const Json& json) {
    Reader r(json);
    return SigningSetup{
        .mode = r.required<SigningMode>("mode"),
        .identity = r.optional<SigningIdentity>("identity"),
    };
}

} // namespace json
} // namespace qm
