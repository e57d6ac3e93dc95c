#pragma once

#include <cstddef>
#include <filesystem>
#include <string>
#include <string_view>

// An App Store Connect API key file (.p8) as the key setup reads it.
namespace qm::NotaryKeyFile {

/// The most a key file may hold: a real key is under 1 KiB.
inline constexpr std::size_t sizeLimit = 64 * 1024;

/// Whether the text holds a PEM private key as App Store Connect hands one out: UTF-8 without NUL whose first PEM
/// block, as OpenSSL reads it, is an unencrypted "PRIVATE KEY" with a body. Text before the block is allowed.
bool holdsPrivateKey(std::string_view text);

/// Whether the file's name ends in ".p8", in any letter case.
bool isNamedAsKey(const std::filesystem::path& file);

/// The key file's text: at most sizeLimit bytes of a regular file that holds a PEM private key, read without
/// blocking on a pipe or a device. Throws NotaryKeySetup::Failure: unreadable for a file that can't be opened or
/// read; for anything else that holds no key, notAPrivateKey when its name ends in ".p8", else notAKey.
std::string read(const std::filesystem::path& file);

} // namespace qm::NotaryKeyFile
