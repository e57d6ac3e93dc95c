/*
 * Builds the refusals that history export and import throw, each through a factory that fixes the
 * kind and composes the sentence for the user. The format number is passed on just by newerFormat,
 * and the other factories store 0. The underlying zip reason is kept as the detail by zip and
 * tooLarge.
 */
#include "Persistence/HistoryTransferError.hpp"

#include <utility>

namespace qm {

HistoryTransferError::HistoryTransferError(Kind kind, std::string message, std::int64_t format, std::string detail)
    : Error(std::move(message)), kind_(kind), format_(format), detail_(std::move(detail)) {}

HistoryTransferError HistoryTransferError::newerFormat(std::int64_t format) {
    return HistoryTransferError(Kind::newerFormat,
                                "This history file was made by a newer Quillmark (format " + std::to_string(format) +
                                    "). Update Quillmark to import it.",
                                format, {});
}

HistoryTransferError HistoryTransferError::zip(std::string message) {
    // The sentence is built before the detail is moved: argument evaluation order is unspecified.
    std::string sentence = "The history file couldn't be read or written: " + message;
    return HistoryTransferError(Kind::zip, std::move(sentence), 0, std::move(message));
}

HistoryTransferError HistoryTransferError::notAHistoryFile() {
    return HistoryTransferError(Kind::notAHistoryFile, "This isn't a Quillmark history file.", 0, {});
}

// The detail stays out of the message, so a caller that wants the exact limit that was exceeded
// has to read detail().
HistoryTransferError HistoryTransferError::tooLarge(std::string detail) {
    return HistoryTransferError(Kind::tooLarge, "This isn't a Quillmark history file, or it's too large to be one.", 0,
                                std::move(detail));
}

} // namespace qm
