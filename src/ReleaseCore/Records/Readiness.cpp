/*
 * Stores a Readiness as a case keyed by its kind, with a payload only for unsupported, and
 * rebuilds it through the factory of the same case.
 */
#include "ReleaseCore/Records/Readiness.hpp"

#include "ReleaseCore/Records/KeyedCase.hpp"

namespace qm::json {

Json Codec<Readiness>::encode(const Readiness& value) {
    switch (value.kind) {
    case Readiness::Case::ready:
        return keyed("ready");
    case Readiness::Case::needsSetup:
        return keyed("needsSetup");
    case Readiness::Case::unsupported:
        return keyed("unsupported", Writer().set("reason", value.reason).take());
    }
    // Reached only if kind holds none of the three named values.
    return keyed("ready");
}

Readiness Codec<Readiness>::decode(const Json& json) {
    const auto c = keyedCaseAmong(json, {"ready", "needsSetup", "unsupported"});
    if (c.name == "ready")
        return Readiness::ready();
    if (c.name == "needsSetup")
        return Readiness::needsSetup();
    // The other two cases were stored without a payload, so it is read only here.
    return Readiness::unsupported(Reader(*c.payload).required<std::string>("reason"));
}

} // namespace qm::json
