/*
 * Carries one failure met while reading a project file as a kind, the bare detail and a full
 * sentence. The constructor is private, so the three factories build each error and keep its
 * sentence in step with its kind.
 */
#pragma once

#include "Platform/Core/Error.hpp"

#include <string>

namespace qm {

/// Why a project file couldn't be read.
class PBXProjError final : public Error {
public:
    enum class Kind { unreadable, missingObject, malformed };

    static PBXProjError unreadable(const std::string& reason) {
        return {Kind::unreadable, reason, "The project file couldn't be read: " + reason};
    }
    static PBXProjError missingObject(const std::string& id) {
        return {Kind::missingObject, id, "The project file has no object " + id + "."};
    }
    static PBXProjError malformed(const std::string& what) {
        return {Kind::malformed, what, "The project file has an unexpected shape: " + what};
    }

    Kind kind() const { return kind_; }
    /// The reason, the object ID or what is wrong.
    const std::string& payload() const { return payload_; }

    // Compares kind and detail; the message is left out because the factories derive it from those
    // two.
    bool operator==(const PBXProjError& other) const { return kind_ == other.kind_ && payload_ == other.payload_; }

private:
    PBXProjError(Kind kind, std::string payload, std::string message)
        : Error(std::move(message)), kind_(kind), payload_(std::move(payload)) {}

    Kind kind_;
    std::string payload_;
};

} // namespace qm
