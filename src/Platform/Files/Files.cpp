#include "Platform/Files/Files.hpp"

#include "Platform/Files/CopyBytes.hpp"
#include "Platform/Text/Isolation.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <random>
#include <sstream>
#include <system_error>
#include <utility>
#include <vector>

namespace qm {
namespace {

namespace fs = std::filesystem;

std::string reason(int error) {
    return std::generic_category().message(error);
}

/// A path as our errors name it: in quotes, each folder name set apart, so a right-to-left or direction-controlled
/// name turns neither the path nor the sentence around.
std::string quoted(const fs::path& file) {
    return "“" + text::isolatedPath(file.string()) + "”";
}

[[noreturn]] void fail(const fs::path& file, std::string_view what, int error) {
    throw FileError("Couldn't " + std::string(what) + " " + quoted(file) + ": " + reason(error) + ".");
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

/// Reads from `fd` into `out` until the end, or until `out` holds `cap` bytes, growing it as needed; the bytes
/// read, or none with errno set by the failed read. Interrupted reads go on.
std::optional<std::size_t> readToEnd(int fd, std::string& out, std::size_t cap) {
    std::size_t filled = 0;
    for (;;) {
        if (filled == out.size()) {
            if (filled >= cap)
                return filled;
            out.resize(std::min(std::max<std::size_t>(out.size() * 2, 65536), cap));
        }
        const ssize_t n = ::read(fd, out.data() + filled, out.size() - filled);
        if (n == 0)
            return filled;
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return std::nullopt;
        }
        filled += static_cast<std::size_t>(n);
    }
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

/// A temporary file beside `file` holding `contents`, flushed to disk; its path. `exactMode` is set on it with
/// fchmod, so the umask doesn't narrow it. A failure names `named`, quoted as it is; nothing is left behind.
fs::path makeTemporary(const fs::path& file, std::string_view contents, mode_t mode, std::optional<mode_t> exactMode,
                       const std::string& named) {
    const auto failNamed = [&](int error) { throw FileError("Couldn't write " + named + ": " + reason(error) + "."); };
    fs::path folder = file.parent_path().empty() ? fs::path(".") : file.parent_path();
    fs::path temporary;
    int fd = -1;
    for (int attempt = 0; attempt < 100 && fd < 0; ++attempt) {
        temporary = folder / ("." + file.filename().string() + "." + randomSuffix() + ".tmp");
        // The mode is given at creation so a secret is never readable by others, not even for a moment.
        fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, mode);
        if (fd < 0 && errno != EEXIST)
            failNamed(errno);
    }
    if (fd < 0)
        failNamed(EEXIST);
    int error = 0;
    if (exactMode && ::fchmod(fd, *exactMode) != 0)
        error = errno;
    if (error == 0 && (!writeAll(fd, contents) || ::fsync(fd) != 0))
        error = errno;
    if (::close(fd) != 0 && error == 0)
        error = errno;
    if (error != 0) {
        ::unlink(temporary.c_str());
        failNamed(error);
    }
    return temporary;
}

/// Renames a temporary file made by makeTemporary over `file`; the temporary file is gone either way.
void putInPlace(const fs::path& temporary, const fs::path& file, const std::string& named) {
    if (::rename(temporary.c_str(), file.c_str()) != 0) {
        const int error = errno;
        ::unlink(temporary.c_str());
        throw FileError("Couldn't write " + named + ": " + reason(error) + ".");
    }
    syncFolder(file.parent_path().empty() ? fs::path(".") : file.parent_path());
}

} // namespace

void writeAtomically(const fs::path& target, std::string_view contents, mode_t mode) {
    putInPlace(makeTemporary(target, contents, mode, std::nullopt, quoted(target)), target, quoted(target));
}

namespace {

/// The path a chain of links at `path` ends at (the path itself when it is no link); relative links are taken from
/// the folder of the link. The end need not exist.
fs::path linkEnd(const fs::path& path) {
    // The kernel's own bound on a chain of links.
    constexpr int maximumLinks = 40;
    fs::path at = path;
    for (int followed = 0;; ++followed) {
        struct stat info {};
        if (::lstat(at.c_str(), &info) != 0 || !S_ISLNK(info.st_mode))
            return at;
        if (followed == maximumLinks)
            fail(path, "write", ELOOP);
        std::error_code ec;
        const fs::path next = fs::read_symlink(at, ec);
        if (ec)
            fail(path, "write", ec.value());
        at = next.is_absolute() ? next : at.parent_path() / next;
    }
}

} // namespace

StagedWrite::StagedWrite(const fs::path& target, std::string_view contents) : file_(linkEnd(target)) {
    // A project file may be a link to one shared elsewhere: the file it leads to is replaced, beside itself, and
    // the link stays a link. A failure names both, since the folder that refused may be the far one.
    if (file_ == target) {
        named_ = quoted(target);
    } else {
        std::error_code ec;
        const fs::path shown = fs::weakly_canonical(file_, ec);
        named_ = quoted(target) + " (a link to " + quoted(ec ? file_.lexically_normal() : shown) + ")";
    }
    struct stat info {};
    std::optional<mode_t> keep;
    if (::stat(file_.c_str(), &info) == 0 && S_ISREG(info.st_mode))
        keep = info.st_mode & 07777;
    temporary_ = makeTemporary(file_, contents, ordinaryFileMode, keep, named_);
}

StagedWrite::~StagedWrite() {
    if (!temporary_.empty())
        ::unlink(temporary_.c_str());
}

StagedWrite::StagedWrite(StagedWrite&& other) noexcept
    : file_(std::move(other.file_)), named_(std::move(other.named_)), temporary_(std::exchange(other.temporary_, {})) {}

void StagedWrite::commit() {
    if (temporary_.empty())
        return;
    putInPlace(std::exchange(temporary_, {}), file_, named_);
}

void writeAtomicallyKeepingMode(const fs::path& target, std::string_view contents) {
    StagedWrite(target, contents).commit();
}

bool copyBytes(int from, int to) {
    for (;;) {
        const ssize_t n = ::copy_file_range(from, nullptr, to, nullptr, std::size_t{1} << 30, 0);
        if (n == 0)
            return true;
        if (n > 0)
            continue;
        if (errno == EINTR)
            continue;
        if (errno == EXDEV || errno == ENOSYS || errno == EINVAL || errno == EOPNOTSUPP)
            break;
        return false;
    }
    std::vector<char> buffer(std::size_t{1} << 20);
    for (;;) {
        const ssize_t n = ::read(from, buffer.data(), buffer.size());
        if (n == 0)
            return true;
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        if (!writeAll(to, std::string_view(buffer.data(), static_cast<std::size_t>(n))))
            return false;
    }
}

std::error_code copyFile(const fs::path& from, const fs::path& to, CopiedDate date) noexcept {
    const auto reasonOf = [](int error) { return std::error_code(error, std::generic_category()); };
    // Without blocking: a pipe named like the file is refused below, never waited on.
    const int in = ::open(from.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (in < 0)
        return reasonOf(errno);
    struct stat info {};
    int error = ::fstat(in, &info) == 0 ? 0 : errno;
    if (error == 0 && !S_ISREG(info.st_mode))
        error = S_ISDIR(info.st_mode) ? EISDIR : ENOTSUP;
    const int out = error != 0 ? -1 : ::open(to.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (error == 0 && out < 0)
        error = errno;
    if (error == 0 && !copyBytes(in, out))
        error = errno != 0 ? errno : EIO;
    // fchmod, not the mode given at creation: the umask doesn't narrow it.
    if (error == 0 && ::fchmod(out, info.st_mode & 07777) != 0)
        error = errno;
    if (error == 0 && date == CopiedDate::kept) {
        const timespec times[2] = {info.st_atim, info.st_mtim};
        ::futimens(out, times);
    }
    ::close(in);
    if (out >= 0 && ::close(out) != 0 && error == 0)
        error = errno;
    if (error != 0 && out >= 0)
        ::unlink(to.c_str());
    return error != 0 ? reasonOf(error) : std::error_code();
}

bool copyIfAbsent(const fs::path& source, const fs::path& target) {
    std::error_code ec;
    if (fs::exists(fs::symlink_status(target, ec)))
        return false;
    const fs::path folder = target.parent_path().empty() ? fs::path(".") : target.parent_path();
    const fs::path partial = folder / ("." + target.filename().string() + ".partial");
    const int in = ::open(source.c_str(), O_RDONLY | O_CLOEXEC);
    if (in < 0)
        fail(source, "read", errno);
    // What an interrupted copy left behind is never trusted: it is removed and written afresh.
    if (::unlink(partial.c_str()) != 0 && errno != ENOENT) {
        const int error = errno;
        ::close(in);
        fail(target, "write", error);
    }
    const int out = ::open(partial.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, ordinaryFileMode);
    if (out < 0) {
        const int error = errno;
        ::close(in);
        fail(target, "write", error);
    }
    int error = 0;
    if (!copyBytes(in, out) || ::fsync(out) != 0)
        error = errno != 0 ? errno : EIO;
    ::close(in);
    if (::close(out) != 0 && error == 0)
        error = errno;
    bool copied = true;
    // link() never replaces: a target that appeared meanwhile stays as it is.
    if (error == 0 && ::link(partial.c_str(), target.c_str()) != 0) {
        if (errno == EEXIST)
            copied = false;
        else
            error = errno;
    }
    ::unlink(partial.c_str());
    if (error != 0)
        fail(target, "write", error);
    syncFolder(folder);
    return copied;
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
    const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return std::nullopt;
    struct stat info {};
    if (::fstat(fd, &info) != 0 || S_ISDIR(info.st_mode)) {
        // A folder opens but holds no file: it must not read as empty contents.
        const int error = S_ISDIR(info.st_mode) ? EISDIR : errno;
        ::close(fd);
        errno = error;
        return std::nullopt;
    }
    // Read straight into the text, sized from the file and one byte more, so the end shows without growing it;
    // a file that grows meanwhile is read to its end.
    std::string out(S_ISREG(info.st_mode) ? static_cast<std::size_t>(info.st_size) + 1 : 0, '\0');
    const auto filled = readToEnd(fd, out, SIZE_MAX);
    const int error = errno;
    ::close(fd);
    if (!filled) {
        errno = error;
        return std::nullopt;
    }
    out.resize(*filled);
    return out;
}

BoundedRead readRegularFile(const fs::path& file, std::size_t limit) {
    const auto unreadable = [](int error) { return BoundedRead{BoundedRead::Outcome::unreadable, {}, error}; };
    const BoundedRead notRegular{BoundedRead::Outcome::notARegularFile, {}, 0};
    struct stat info {};
    // A device is never opened: opening some has effects of its own.
    if (::stat(file.c_str(), &info) != 0)
        return unreadable(errno);
    if (!S_ISREG(info.st_mode))
        return notRegular;
    const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd < 0)
        return unreadable(errno);
    // What was opened may not be what was looked at: the name can be changed in between.
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        ::close(fd);
        return notRegular;
    }
    const auto size = static_cast<std::uintmax_t>(info.st_size);
    if (size > limit) {
        ::close(fd);
        return BoundedRead{BoundedRead::Outcome::tooLarge, {}, 0};
    }
    // Sized from the file and one byte more, so a small file costs little whatever the limit; one byte more than
    // the limit tells a file that is too large, whatever its size said.
    std::string out(static_cast<std::size_t>(size) + 1, '\0');
    const auto filled = readToEnd(fd, out, limit + 1);
    const int error = errno;
    ::close(fd);
    if (!filled)
        return unreadable(error);
    if (*filled > limit)
        return BoundedRead{BoundedRead::Outcome::tooLarge, {}, 0};
    out.resize(*filled);
    return BoundedRead{BoundedRead::Outcome::read, std::move(out), 0};
}

std::string read(const fs::path& file) {
    std::error_code ec;
    if (fs::is_directory(file, ec))
        fail(file, "read", EISDIR);
    auto contents = readIfPresent(file);
    if (!contents)
        fail(file, "read", errno != 0 ? errno : EIO);
    return std::move(*contents);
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
