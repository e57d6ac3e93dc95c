#pragma once

#include "Platform/Core/Error.hpp"
#include "ReleaseCore/Tools/ToolOutput.hpp"

#include <string>

namespace qm {

/// The one failure of notarization, stapling and the Gatekeeper check. what() is the message exactly.
class NotaryError final : public Error {
public:
    /// What the caller does: fix the notary key, try again later, or give up and show the text.
    enum class Kind { credentials, transient, other };

    NotaryError(Kind kind, std::string message) : Error(std::move(message)), kind_(kind) {}

    Kind kind() const { return kind_; }

    /// The kind of a failed notarytool run from the words of its output; the message is the output text.
    /// Credentials words are looked for before the time-out flag.
    static NotaryError classify(const ToolOutput& output);

    friend bool operator==(const NotaryError& a, const NotaryError& b) {
        return a.kind_ == b.kind_ && a.message() == b.message();
    }

private:
    Kind kind_;
};

} // namespace qm
