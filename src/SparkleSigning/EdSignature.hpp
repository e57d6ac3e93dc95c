#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace qm {

/// Checks of update signatures and public keys. Base64 here is strict: standard alphabet with padding, and
/// nothing else, not even a line break or a space. Texts are not trimmed.
namespace EdSignature {

/// True only when both texts decode, the key is 32 bytes, the archive reads and the Ed25519 signature is valid
/// over all of its bytes. Never throws.
bool verify(std::string_view signature, std::string_view publicKey, const std::filesystem::path& archive);
/// 64 lower-case hex digits of the SHA-256 of the decoded key bytes (whatever their number); empty when the text
/// is not Base64.
std::string fingerprint(std::string_view publicKey);
/// The text decodes to exactly 32 bytes.
bool isPublicKey(std::string_view text);

} // namespace EdSignature
} // namespace qm
