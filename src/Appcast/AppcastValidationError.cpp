/*
 * Each factory fixes one Kind and builds the matching English sentence around the values it is
 * given. The private constructor hands that sentence to the Error base and keeps the Kind beside
 * it.
 */
#include "Appcast/AppcastValidationError.hpp"

#include <utility>

namespace qm {

AppcastValidationError::AppcastValidationError(Kind kind, std::string message)
    : Error(std::move(message)), kind_(kind) {}

AppcastValidationError AppcastValidationError::unreadable(std::string reason) {
    return AppcastValidationError(Kind::unreadable, "The feed Quillmark wrote can't be read back: " + reason);
}

AppcastValidationError AppcastValidationError::duplicateBuild(std::string build) {
    return AppcastValidationError(Kind::duplicateBuild, "Build " + build + " appears twice in the feed.");
}

AppcastValidationError AppcastValidationError::incompleteItem(std::string build) {
    return AppcastValidationError(Kind::incompleteItem, "The feed item for build " + build + " is missing a field.");
}

AppcastValidationError AppcastValidationError::outsidePrefix(std::string build, std::string enclosureURL) {
    return AppcastValidationError(Kind::outsidePrefix,
                                  "Build " + build + " points at " + enclosureURL + ", outside the download address.");
}

// The sentence names the found build first, although `expected` is the first argument. With
// expected "12" and nothing found it reads "The newest item is build none, not 12."
AppcastValidationError AppcastValidationError::newestIsNot(std::string expected, std::optional<std::string> found) {
    return AppcastValidationError(Kind::newestIsNot,
                                  "The newest item is build " + found.value_or("none") + ", not " + expected + ".");
}

} // namespace qm
