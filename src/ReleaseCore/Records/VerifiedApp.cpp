/*
 * Writes a VerifiedApp to JSON and reads it back. Both directions spell out the same keys by hand,
 * so a key changed on one side must change on the other, and records written before would still
 * carry the old one.
 */
#include "ReleaseCore/Records/VerifiedApp.hpp"

namespace qm::json {

Json Codec<VerifiedApp>::encode(const VerifiedApp& app) {
    return Writer()
        .set("bundleIdentifier", app.bundleIdentifier)
        .set("version", app.version)
        .set("build", app.build)
        .set("bundleName", app.bundleName)
        .set("minimumSystemVersion", app.minimumSystemVersion)
        .set("architectures", app.architectures)
        .set("sparkleVersion", app.sparkleVersion)
        .set("feedURL", app.feedURL)
        .set("publicKey", app.publicKey)
        .set("signingAuthority", app.signingAuthority)
        .set("teamID", app.teamID)
        .take();
}

VerifiedApp Codec<VerifiedApp>::decode(const Json& json) {
    const Reader r(json);
    VerifiedApp app;
    app.bundleIdentifier = r.required<std::string>("bundleIdentifier");
    app.version = r.required<std::string>("version");
    app.build = r.required<std::string>("build");
    app.bundleName = r.required<std::string>("bundleName");
    // The key must be present even when the app declares no minimum; that case is an empty string,
    // not a missing key.
    app.minimumSystemVersion = r.required<std::string>("minimumSystemVersion");
    app.architectures = r.required<std::vector<std::string>>("architectures");
    // From here on a missing value is a valid result and leaves the field unset, so the record
    // still reads.
    app.sparkleVersion = r.optional<std::string>("sparkleVersion");
    app.feedURL = r.optional<std::string>("feedURL");
    app.publicKey = r.optional<std::string>("publicKey");
    app.signingAuthority = r.optional<std::string>("signingAuthority");
    app.teamID = r.optional<std::string>("teamID");
    return app;
}

} // namespace qm::json
