#pragma once

#include "Platform/Core/Error.hpp"

#include <optional>
#include <string>
#include <string_view>

namespace qm::base64 {

/// Standard alphabet with "=" padding.
std::string encode(const Bytes& bytes);
std::string encode(std::string_view bytes);
/// The URL- and file-name-safe alphabet ("-" and "_" for "+" and "/") without "=" padding.
std::string encodeURLSafeUnpadded(std::string_view bytes);
std::string encodeURLSafeUnpadded(const Bytes& bytes);
/// Strict: standard alphabet, padding required, no whitespace or line feeds anywhere; else none.
std::optional<Bytes> decode(std::string_view text);

} // namespace qm::base64
