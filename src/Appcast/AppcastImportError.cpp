/*
 * Pairs each kind of import failure with the sentence the user sees. The constructor is private,
 * so errors are made through the named factories, which keep kind and message in step.
 */
#include "Appcast/AppcastImportError.hpp"

#include <utility>

namespace qm {

AppcastImportError::AppcastImportError(Kind kind, std::string reason, std::string message)
    : Error(std::move(message)), kind_(kind), reason_(std::move(reason)) {}

AppcastImportError AppcastImportError::malformed(std::string reason) {
    // The message is built before the next line moves the reason away. Since it contains the
    // reason, two malformed errors with different reasons compare unequal.
    std::string message = "The feed isn't valid XML: " + reason;
    return AppcastImportError(Kind::malformed, std::move(reason), std::move(message));
}

AppcastImportError AppcastImportError::tooLarge() {
    return AppcastImportError(Kind::tooLarge, {}, "The feed is larger than Quillmark accepts.");
}

AppcastImportError AppcastImportError::notText() {
    return AppcastImportError(Kind::notText, {}, "The feed isn't readable text.");
}

AppcastImportError AppcastImportError::doctype() {
    return AppcastImportError(Kind::doctype, {},
                              "The feed declares a DOCTYPE or entities, which Quillmark never reads.");
}

AppcastImportError AppcastImportError::notAFeed() {
    return AppcastImportError(Kind::notAFeed, {}, "That file isn't an RSS appcast.");
}

} // namespace qm
