#pragma once

#include <cstdint>
#include <exception>
#include <string>
#include <utility>
#include <vector>

namespace qm {

/// Base of every module's error type. what() is the complete sentence shown to the user.
class Error : public std::exception {
public:
    explicit Error(std::string message) : message_(std::move(message)) {}
    const char* what() const noexcept override { return message_.c_str(); }
    const std::string& message() const noexcept { return message_; }

private:
    std::string message_;
};

/// Raw bytes (file contents, keys, bookmarks).
using Bytes = std::vector<std::uint8_t>;

} // namespace qm
