/*
 * Formats a key sequence in the platform's native notation; an empty sequence gives an empty
 * string.
 */
#include "Quillmark/UI/Kit/KeyHint.hpp"

namespace qm::kit {

QString keyHint(const QKeySequence& keys) {
    return keys.toString(QKeySequence::NativeText);
}

} // namespace qm::kit
