/*
 * Writes a SparkleBinding to JSON and reads it back under the same three keys, each of them
 * required.
 */
#include "ReleaseCore/SparkleBinding.hpp"

namespace qm::json {

Json Codec<SparkleBinding>::encode(const SparkleBinding& value) {
    return Writer()
        .set("account", value.account)
        .set("publicKey", value.publicKey)
        .set("fingerprint", value.fingerprint)
        .take();
}

SparkleBinding Codec<SparkleBinding>::decode(const Json& json) {
    Reader r(json);
    // Designated initialisers must keep the order in which the struct declares its fields.
    return SparkleBinding{
        .account = r.required<std::string>("account"),
        .publicKey = r.required<std::string>("publicKey"),
        .fingerprint = r.required<std::string>("fingerprint"),
    };
}

} // namespace qm::json
