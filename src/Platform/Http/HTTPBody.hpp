#pragma once

#include "Platform/Core/Error.hpp"

#include <filesystem>
#include <variant>

namespace qm {

/// The body of one request: none, bytes held in memory, or a file streamed from disk.
struct HTTPBody {
    std::variant<std::monostate, Bytes, std::filesystem::path> value;

    static HTTPBody none() { return {}; }
    static HTTPBody data(Bytes bytes) { return {std::move(bytes)}; }
    static HTTPBody file(std::filesystem::path path) { return {std::move(path)}; }

    bool isNone() const { return std::holds_alternative<std::monostate>(value); }
    const Bytes* bytes() const { return std::get_if<Bytes>(&value); }
    const std::filesystem::path* path() const { return std::get_if<std::filesystem::path>(&value); }

    friend bool operator==(const HTTPBody&, const HTTPBody&) = default;
};

} // namespace qm
