#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace qm {

/// Where the update framework's key tools lie.
struct SparkleTools {
    std::filesystem::path generateKeys;
    std::filesystem::path signUpdate;

    friend bool operator==(const SparkleTools&, const SparkleTools&) = default;

    /// The tools in an app bundle's Contents/Helpers folder. Nothing is checked here.
    static SparkleTools inBundle(const std::filesystem::path& bundle);
    /// The tools in a helpers folder (the stand-in for Contents/Helpers).
    static SparkleTools inHelpersFolder(const std::filesystem::path& folder);

    /// The public key text of a private key text (Base64 of a 32-byte seed, or of the 96-byte form whose last
    /// 32 bytes are the public key), trimmed first; none when it is neither. Pure: no keychain, no tool.
    static std::optional<std::string> publicKey(std::string_view privateKeyText);
};

} // namespace qm
