#pragma once

#include "Platform/Core/Error.hpp"

#include <string>
#include <string_view>

namespace qm {

/// The failure of planning or writing edits to a user's project; what() is the sentence shown.
class SetupError final : public Error {
public:
    enum class Kind { projectFile, changedSinceReview, write, noApp };

    /// A finished sentence, shown as it is.
    static SetupError projectFile(std::string sentence);
    /// "<file name> changed since Quillmark read it. Review the changes again."
    static SetupError changedSinceReview(std::string path);
    /// "Quillmark couldn't save the change: <message>"
    static SetupError write(std::string message);
    static SetupError noApp();

    Kind kind() const { return kind_; }
    /// The case's payload: the sentence, the path or the message; empty for noApp.
    const std::string& payload() const { return payload_; }

    bool operator==(const SetupError& other) const { return kind_ == other.kind_ && payload_ == other.payload_; }

private:
    SetupError(Kind kind, std::string payload, std::string message);

    Kind kind_;
    std::string payload_;
};

} // namespace qm
