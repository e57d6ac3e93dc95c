#pragma once

#include "Platform/Core/Error.hpp"
#include "Platform/Plist/PlistValue.hpp"

#include <filesystem>
#include <string>
#include <string_view>

namespace qm {

class PlistError final : public Error {
public:
    using Error::Error;
};

/// Reads and writes property lists through libplist.
/// Integers are read as signed 64-bit values; dates keep millisecond precision;
/// a keyed-archive UID reads as the dictionary {"CF$UID": n}.
class PlistSerialization final {
public:
    PlistSerialization() = delete;

    /// XML or binary form, told apart by the first bytes. Throws PlistError when the bytes are no property list.
    static PlistValue read(std::string_view bytes);
    static PlistValue read(const Bytes& bytes);
    /// Throws PlistError when the file can't be read or holds no property list.
    static PlistValue readFile(const std::filesystem::path& path);

    /// The XML form, UTF-8, with the usual XML declaration and doctype.
    static std::string xml(const PlistValue& value);
    /// The binary form ("bplist00").
    static Bytes binary(const PlistValue& value);
};

} // namespace qm
