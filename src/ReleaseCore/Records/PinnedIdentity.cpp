/*
 * Converts a pinned identity to and from a JSON object with three string keys, each of them
 * required on reading.
 */
#include "ReleaseCore/Records/PinnedIdentity.hpp"

namespace qm::json {

Json Codec<PinnedIdentity>::encode(const PinnedIdentity& value) {
    return Writer()
        .set("bundleIdentifier", value.bundleIdentifier)
        .set("publicKey", value.publicKey)
        .set("feedURL", value.feedURL)
        .take();
}

PinnedIdentity Codec<PinnedIdentity>::decode(const Json& json) {
    Reader r(json);
    // Designated initialisers must stay in the struct's declaration order, or the code won't
    // compile.
    return PinnedIdentity{
        .bundleIdentifier = r.required<std::string>("bundleIdentifier"),
        .publicKey = r.required<std::string>("publicKey"),
        .feedURL = r.required<std::string>("feedURL"),
    };
}

} // namespace qm::json
