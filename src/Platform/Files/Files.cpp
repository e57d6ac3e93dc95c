#include "Platform/Files/Files.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <random>
#include <sstream>
#include <system_error>
#include <vector>

namespace qm {
namespace {

namespace fs = std::filesystem;

std::string reason(int error) {
    return std::generic_category().message(error);
}

[[noreturn]] void fail(const fs::path& file, std::string_view what, int error) {
    throw FileError("Couldn't " + std::string(what) + " “" + file.string() + "”: " + reason(error) + ".");
}

std::string randomSuffix() {
    static constexpr char alphabet[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    std::random_device device;
    std::uniform_int_distribution<int> pick(0, sizeof(alphabet) - 2);
    std::string out;
    for (int i = 0; i < 12; ++i)
        out += alphabet[pick(device)];
    return out;
}

void syncFolder(const fs::path& folder) {
    int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
}

} // namespace

namespace files {

bool writeAll(int fd, std::string_view data) {
    while (!data.empty()) {
        ssize_t n = ::write(fd, data.data(), data.size());
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        data.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
}

namespace {

/// `exactMode` is set on the temporary file with fchmod, so the umask doesn't narrow it.
void replaceFile(const fs::path& target, std::string_view contents, mode_t mode, std::optional<mode_t> exactMode) {
    fs::path folder = target.parent_path().empty() ? fs::path(".") : target.parent_path();
    fs::path temporary;
    int fd = -1;
    for (int attempt = 0; attempt < 100 && fd < 0; ++attempt) {
        temporary = folder / ("." + target.filename().string() + "." + randomSuffix() + ".tmp");
        // The mode is given at creation so a secret is never readable by others, not even for a moment.
        fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, mode);
        if (fd < 0 && errno != EEXIST)
            fail(target, "write", errno);
    }
    if (fd < 0)
        fail(target, "write", EEXIST);
    int error = 0;
    if (exactMode && ::fchmod(fd, *exactMode) != 0)
        error = errno;
    if (error == 0 && (!writeAll(fd, contents) || ::fsync(fd) != 0))
        error = errno;
    if (::close(fd) != 0 && error == 0)
        error = errno;
    if (error == 0 && ::rename(temporary.c_str(), target.c_str()) != 0)
        error = errno;
    if (error != 0) {
        ::unlink(temporary.c_str());
        fail(target, "write", error);
    }
    syncFolder(folder);
}

} // namespace

void writeAtomically(const fs::path& target, std::string_view contents, mode_t mode) {
    replaceFile(target, contents, mode, std::nullopt);
}

void writeAtomicallyKeepingMode(const fs::path& target, std::string_view contents) {
    struct stat info {};
    if (::stat(target.c_str(), &info) == 0 && S_ISREG(info.st_mode))
        replaceFile(target, contents, ordinaryFileMode, info.st_mode & 07777);
    else
        replaceFile(target, contents, ordinaryFileMode, std::nullopt);
}

void writeSecretAtomically(const fs::path& target, std::string_view contents) {
    writeAtomically(target, contents, secretFileMode);
}

void createPrivateFolder(const fs::path& folder) {
    std::error_code ec;
    if (folder.has_parent_path()) {
        fs::create_directories(folder.parent_path(), ec);
        if (ec)
            fail(folder.parent_path(), "create the folder", ec.value());
    }
    if (::mkdir(folder.c_str(), privateFolderMode) != 0) {
        int error = errno;
        if (error == EEXIST && fs::is_directory(folder, ec))
            return;
        fail(folder, "create the folder", error);
    }
}

std::optional<std::string> readIfPresent(const fs::path& file) {
    // A folder opens as a stream but holds no file: it must not read as empty contents.
    std::error_code ec;
    if (fs::is_directory(file, ec))
        return std::nullopt;
    std::ifstream in(file, std::ios::binary);
    if (!in)
        return std::nullopt;
    std::ostringstream out;
    out << in.rdbuf();
    if (in.bad())
        return std::nullopt;
    return std::move(out).str();
}

std::string read(const fs::path& file) {
    std::error_code ec;
    if (fs::is_directory(file, ec))
        fail(file, "read", EISDIR);
    auto contents = readIfPresent(file);
    if (!contents)
        fail(file, "read", errno != 0 ? errno : EIO);
    return *contents;
}

} // namespace files

TemporaryFolder::TemporaryFolder(std::string_view prefix) {
    std::error_code ec;
    fs::path base = fs::temp_directory_path(ec);
    if (ec)
        base = "/tmp";
    std::string pattern = (base / (std::string(prefix) + "XXXXXX")).string();
    std::vector<char> buffer(pattern.begin(), pattern.end());
    buffer.push_back('\0');
    // mkdtemp makes the folder with mode 0700.
    if (::mkdtemp(buffer.data()) == nullptr)
        fail(pattern, "create the temporary folder", errno);
    path_ = buffer.data();
}

TemporaryFolder::~TemporaryFolder() {
    std::error_code ec;
    fs::remove_all(path_, ec);
}

} // namespace qm
