/*
 * Converts a signed archive's digest, length and signature to JSON and back. Both directions must
 * use the same three keys, or records already written no longer decode.
 */
#include "ReleaseCore/Records/SignedArchive.hpp"

namespace qm::json {

Json Codec<SignedArchive>::encode(const SignedArchive& archive) {
    return Writer()
        .set("sha256", archive.sha256)
        .set("length", archive.length)
        .set("edSignature", archive.edSignature)
        .take();
}

SignedArchive Codec<SignedArchive>::decode(const Json& json) {
    const Reader r(json);
    return SignedArchive{r.required<std::string>("sha256"), r.required<std::int64_t>("length"),
                         r.required<std::string>("edSignature")};
}

} // namespace qm::json
