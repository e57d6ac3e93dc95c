#pragma once

#include "Platform/Core/Error.hpp"

#include <string>

namespace qm {

/// A refusal or a failed tool run of an update-key store. what() is the user's sentence exactly.
class SparkleKeyError final : public Error {
public:
    enum class Kind { alreadyExists, notFound, keychainDenied, tool };

    SparkleKeyError(Kind kind, std::string message) : Error(std::move(message)), kind_(kind) {}
    Kind kind() const { return kind_; }

    static SparkleKeyError alreadyExists(const std::string& account) {
        return {Kind::alreadyExists,
                "An update key named " + account + " already exists. Quillmark never replaces a key."};
    }
    static SparkleKeyError notFound(const std::string& account) {
        return {Kind::notFound, "There's no update key named " + account + "."};
    }

private:
    Kind kind_;
};

} // namespace qm
