/*
 * Wraps file-system calls for the store so that each reports failure in one fixed way. Queries and
 * reads answer with false, an empty list or no value, while creating folders and copying throw
 * FileError with the system's message. The type checks look at the path itself and don't follow a
 * link in its last component.
 */
#include "Persistence/StoreFiles.hpp"

#include "Platform/Files/CopyBytes.hpp"
#include "Platform/Files/Files.hpp"
#include "Platform/Text/Sentence.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <system_error>

namespace qm::StoreFiles {

namespace fs = std::filesystem;

std::vector<fs::path> list(const fs::path& folder) {
    std::vector<fs::path> entries;
    std::error_code error;
    fs::directory_iterator it(folder, error);
    // A missing folder gives an empty list instead of an exception, so a caller looping over an
    // optional folder, such as a project's releases, simply does nothing.
    if (error)
        return entries;
    for (; it != fs::directory_iterator(); it.increment(error)) {
        if (error)
            return {};
        entries.push_back(it->path());
    }
    return entries;
}

bool exists(const fs::path& path) {
    std::error_code error;
    // A status that fails for another reason, such as a denied parent folder, also counts as not
    // existing.
    return fs::symlink_status(path, error).type() != fs::file_type::not_found && !error;
}

bool isRegularFile(const fs::path& path) {
    std::error_code error;
    return fs::symlink_status(path, error).type() == fs::file_type::regular;
}

bool isFolder(const fs::path& path) {
    std::error_code error;
    return fs::symlink_status(path, error).type() == fs::file_type::directory;
}

void createFolders(const fs::path& folder) {
    std::error_code error;
    fs::create_directories(folder, error);
    if (error)
        throw FileError(text::sentence("Couldn't create the folder {}: ", folder.string()) + error.message());
}

void copyFile(const fs::path& from, const fs::path& to) {
    if (const auto error = files::copyFile(from, to))
        throw FileError(text::sentence("Couldn't copy {} to {}: ", from.string(), to.string()) + error.message());
}

std::optional<Bytes> readRegularFile(const fs::path& file) {
    // O_NOFOLLOW: a link put in place of the file is refused, not followed.
    const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0)
        return std::nullopt;
    struct stat info {};
    // The type is checked on the open descriptor, not on the path, so the file checked is the very
    // one read below even if the path is replaced meanwhile.
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        ::close(fd);
        return std::nullopt;
    }
    Bytes bytes;
    std::uint8_t buffer[65536];
    for (;;) {
        const auto n = ::read(fd, buffer, sizeof buffer);
        if (n == 0)
            break;
        if (n < 0) {
            // A signal can interrupt a read before any data arrives; the read is then repeated.
            // Other errors drop what was gathered, so a caller never gets a partial file.
            if (errno == EINTR)
                continue;
            ::close(fd);
            return std::nullopt;
        }
        bytes.insert(bytes.end(), buffer, buffer + n);
    }
    ::close(fd);
    // An empty file gives an empty value here, which differs from the missing value returned on
    // failure.
    return bytes;
}

void removeAll(const fs::path& path) noexcept {
    std::error_code error;
    fs::remove_all(path, error);
}

} // namespace qm::StoreFiles
