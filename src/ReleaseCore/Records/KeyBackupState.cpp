/*
 * Stores a key backup state as a JSON object keyed by its case name, and reads it back by letting
 * keyedCaseAmong pick out the one known name present.
 */
#include "ReleaseCore/Records/KeyBackupState.hpp"

#include "ReleaseCore/Records/KeyedCase.hpp"

namespace qm::json {

Json Codec<KeyBackupState>::encode(const KeyBackupState& value) {
    switch (value.kind) {
    case KeyBackupState::Case::notNeeded:
        return keyed("notNeeded");
    case KeyBackupState::Case::pending:
        return keyed("pending");
    case KeyBackupState::Case::saved:
        return keyed("saved", Writer().set("_0", value.savedAt).take());
    case KeyBackupState::Case::dismissed:
        return keyed("dismissed");
    }
    return keyed("notNeeded");
}

KeyBackupState Codec<KeyBackupState>::decode(const Json& json) {
    const auto c = keyedCaseAmong(json, {"notNeeded", "pending", "saved", "dismissed"});
    if (c.name == "notNeeded")
        return KeyBackupState::notNeeded();
    if (c.name == "pending")
        return KeyBackupState::pending();
    if (c.name == "dismissed")
        return KeyBackupState::dismissed();
    // Saved is the one case left, since keyedCaseAmong throws unless exactly one of the four names
    // is there; its payload must hold the time under "_0".
    return KeyBackupState::saved(Reader(*c.payload).required<Timestamp>("_0"));
}

} // namespace qm::json
