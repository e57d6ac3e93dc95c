/*
 * Feeds a file to SHA-256 in bounded reads and counts the same bytes, so the digest and the length
 * always describe the same content.
 */
#include "Hosting/FileDigest.hpp"

#include "Platform/Crypto/Hex.hpp"
#include "Platform/Crypto/Sha256.hpp"
#include "Platform/Files/Files.hpp"
#include "Platform/Text/Sentence.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <vector>

namespace qm {

FileDigest fileDigest(const std::filesystem::path& file, std::int64_t limit) {
    const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        throw FileError(text::sentence("Quillmark couldn't open {}: ", file.filename().string()) +
                        std::strerror(errno));
    }
    Sha256 hash;
    std::int64_t length = 0;
    std::vector<char> buffer(1048576);
    while (length < limit) {
        // Caps the last read at what the limit leaves: with a limit of 1500000, a full first read
        // takes 1048576 bytes and the next asks for at most 451424.
        const auto room = static_cast<std::size_t>(std::min<std::int64_t>(limit - length, 1048576));
        const ssize_t n = ::read(fd, buffer.data(), room);
        if (n < 0) {
            // A signal came before any data was read; nothing was hashed or counted, so the read
            // is simply repeated.
            if (errno == EINTR) {
                continue;
            }
            // Saved first because close may overwrite errno.
            const int error = errno;
            ::close(fd);
            throw FileError(text::sentence("Quillmark couldn't read {}: ", file.filename().string()) +
                            std::strerror(error));
        }
        if (n == 0) {
            break;
        }
        hash.update(std::string_view(buffer.data(), static_cast<std::size_t>(n)));
        length += n;
    }
    ::close(fd);
    return {hexDigest(hash.finish()), length};
}

std::string hexDigest(std::span<const std::uint8_t> digest) {
    return hex::encode(std::string_view(reinterpret_cast<const char*>(digest.data()), digest.size()));
}

} // namespace qm
