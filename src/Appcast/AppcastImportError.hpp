#pragma once

#include "Platform/Core/Error.hpp"

#include <string>

namespace qm {

/// Why a feed as a whole could not be read. what() is the user's sentence.
class AppcastImportError final : public Error {
public:
    enum class Kind { malformed, tooLarge, notText, doctype, notAFeed };

    static AppcastImportError malformed(std::string reason);
    static AppcastImportError tooLarge();
    static AppcastImportError notText();
    static AppcastImportError doctype();
    static AppcastImportError notAFeed();

    Kind kind() const { return kind_; }
    /// The XML parser's reason for `malformed`; empty for the other kinds.
    const std::string& reason() const { return reason_; }

    friend bool operator==(const AppcastImportError& a, const AppcastImportError& b) {
        return a.kind_ == b.kind_ && a.message() == b.message();
    }

private:
    AppcastImportError(Kind kind, std::string reason, std::string message);

    Kind kind_;
    std::string reason_;
};

} // namespace qm
