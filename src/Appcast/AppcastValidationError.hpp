/*
 * Pairs a machine-readable Kind with a finished sentence. Callers go through the static factories,
 * because the constructor is private, so a Kind can't be paired with another one's wording.
 */
#pragma once

#include "Platform/Core/Error.hpp"

#include <optional>
#include <string>

namespace qm {

/// Why a feed the system wrote may not be staged. what() is the user's sentence.
class AppcastValidationError final : public Error {
public:
    enum class Kind { unreadable, duplicateBuild, incompleteItem, outsidePrefix, newestIsNot };

    static AppcastValidationError unreadable(std::string reason);
    static AppcastValidationError duplicateBuild(std::string build);
    static AppcastValidationError incompleteItem(std::string build);
    static AppcastValidationError outsidePrefix(std::string build, std::string enclosureURL);
    static AppcastValidationError newestIsNot(std::string expected, std::optional<std::string> found);

    Kind kind() const { return kind_; }

    // Compares the sentence too, so two duplicateBuild errors naming different builds are unequal.
    friend bool operator==(const AppcastValidationError& a, const AppcastValidationError& b) {
        return a.kind_ == b.kind_ && a.message() == b.message();
    }

private:
    AppcastValidationError(Kind kind, std::string message);

    Kind kind_;
};

} // namespace qm
