#include "Packaging/FileDigest.hpp"

#include "Platform/Crypto/Hex.hpp"
#include "Platform/Crypto/Sha256.hpp"
#include "Platform/Files/Files.hpp"
#include "Platform/Text/Sentence.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>
#include <vector>

namespace qm::Packaging::FileDigest {
namespace {

[[noreturn]] void fail(const std::filesystem::path& file, int error) {
    throw FileError(text::sentence("Couldn't read “{}”: ", file.filename().string()) +
                    std::generic_category().message(error) + ".");
}

} // namespace

Digest sha256(const std::filesystem::path& file) {
    int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        fail(file, errno);
    Sha256 hasher;
    Digest digest;
    std::vector<char> chunk(chunkSize);
    for (;;) {
        ssize_t n = ::read(fd, chunk.data(), chunk.size());
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            int error = errno;
            ::close(fd);
            fail(file, error);
        }
        if (n == 0)
            break;
        hasher.update(std::string_view(chunk.data(), static_cast<std::size_t>(n)));
        digest.length += static_cast<std::uint64_t>(n);
    }
    ::close(fd);
    digest.sha256 = hex::encode(hasher.finish());
    return digest;
}

} // namespace qm::Packaging::FileDigest
