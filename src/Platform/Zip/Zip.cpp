/*
 * Packs a folder into a zip, and lists, checks, extracts or reads zips, through libarchive. The
 * reading functions open the zip with one shared helper and walk its entry headers until the end
 * of the archive; any other ending is an error. Extraction runs the full check first, then reads
 * the zip a second time and writes each entry relative to an open target folder, while a budget
 * counts the real bytes. Packing writes to a temporary file that takes the zip's name only once it
 * is complete. The functions that handle zips hold a guard that makes names UTF-8 on the current
 * thread.
 */
#include "Platform/Zip/Zip.hpp"

#include "Platform/Zip/ZipDirectoryEnd.hpp"

#include "Platform/Text/Sentence.hpp"

#include <archive.h>
#include <archive_entry.h>
#include <fcntl.h>
#include <locale.h>
#include <malloc.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdint>
#include <memory>
#include <random>
#include <system_error>
#include <utility>

namespace qm::zip {
namespace {

namespace fs = std::filesystem;

struct ReadCloser {
    void operator()(archive* a) const { archive_read_free(a); }
};
struct WriteCloser {
    void operator()(archive* a) const { archive_write_free(a); }
};
struct EntryFree {
    void operator()(archive_entry* e) const { archive_entry_free(e); }
};
using Reader = std::unique_ptr<archive, ReadCloser>;
using Writer = std::unique_ptr<archive, WriteCloser>;

// libarchive converts names through the thread's character set; inside this guard it is UTF-8 on this thread
// only, so names beyond ASCII survive even when the process runs in the C locale.
class Utf8Names final {
public:
    Utf8Names() {
        locale_ = ::newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(0));
        // When the locale can't be made, the thread keeps the one it has and the destructor does
        // nothing.
        if (locale_ != static_cast<locale_t>(0))
            previous_ = ::uselocale(locale_);
    }
    // The previous locale goes back first, because a locale must not be freed while the thread
    // still uses it.
    ~Utf8Names() {
        if (locale_ == static_cast<locale_t>(0))
            return;
        ::uselocale(previous_);
        ::freelocale(locale_);
    }
    // A copy would restore and free the same locale twice.
    Utf8Names(const Utf8Names&) = delete;
    Utf8Names& operator=(const Utf8Names&) = delete;

private:
    locale_t locale_{};
    locale_t previous_{};
};

std::string archiveMessage(archive* a) {
    // libarchive returns null when it has no error text, and a string can't be built from null.
    const char* text = archive_error_string(a);
    return text != nullptr ? text : "unknown error";
}

[[noreturn]] void fail(const fs::path& zipFile, std::string_view what, const std::string& detail) {
    throw ZipError(text::sentence("The zip “{}” couldn't be ", zipFile.filename().string()) + std::string(what) + ": " +
                   detail + ".");
}

// Differs from fail() in the second argument given to ZipError, which sets a zip beyond a limit
// apart from one that can't be read.
[[noreturn]] void tooLarge(const fs::path& zipFile, const std::string& detail) {
    throw ZipError(text::sentence("The zip “{}” is too large to be read: ", zipFile.filename().string()) + detail + ".",
                   true);
}

// Owns one file descriptor. A negative number means none, so the result of a failed open can be
// stored first and tested afterwards.
struct Descriptor {
    int fd;
    explicit Descriptor(int d) : fd(d) {}
    ~Descriptor() {
        if (fd >= 0)
            ::close(fd);
    }
    // The source is left at -1, so the descriptor is closed once only.
    Descriptor(Descriptor&& other) noexcept : fd(std::exchange(other.fd, -1)) {}
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    Descriptor& operator=(Descriptor&&) = delete;
};

/// A zip open for reading; the reader ends before its file does.
struct OpenZip {
    // Members are destroyed in reverse order, so declaring the file before the reader is what lets
    // the reader be freed while its descriptor is still open.
    Descriptor file;
    Reader reader;
    std::uint64_t size = 0;

    archive* get() const { return reader.get(); }
};

/// `sizeLimit`: a zip larger than this is refused before any of it is read.
OpenZip openReader(const fs::path& zipFile, std::uint64_t sizeLimit = UINT64_MAX) {
    // Opened without blocking and only as a regular file: a pipe or a device named like a zip would otherwise keep
    // the reader waiting or reading forever.
    OpenZip open{Descriptor(::open(zipFile.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC)), Reader(archive_read_new())};
    if (open.file.fd < 0)
        fail(zipFile, "read", std::generic_category().message(errno));
    // Asks about the open descriptor and not the path, so the file examined is the very one that
    // will be read.
    struct stat info {};
    if (::fstat(open.file.fd, &info) != 0 || !S_ISREG(info.st_mode))
        fail(zipFile, "read", "it isn't a file");
    ::fcntl(open.file.fd, F_SETFL, ::fcntl(open.file.fd, F_GETFL) & ~O_NONBLOCK);
    open.size = static_cast<std::uint64_t>(info.st_size);
    if (open.size > sizeLimit)
        tooLarge(zipFile, "it is larger than " + std::to_string(sizeLimit) + " bytes");
    // Zip is the only format enabled, so libarchive won't read a file in another archive format.
    archive_read_support_format_zip(open.get());
    if (archive_read_open_fd(open.get(), open.file.fd, 64 * 1024) != ARCHIVE_OK)
        fail(zipFile, "read", archiveMessage(open.get()));
    return open;
}

/// Reads a part of an open zip without moving its reader.
ZipDirectoryEnd::ReadAt readerOf(const OpenZip& zip) {
    // The function holds only the descriptor's number, so it must not be used after the OpenZip is
    // gone. pread() takes its own offset and leaves the position libarchive reads from alone.
    return [fd = zip.file.fd](std::uint64_t offset, std::size_t length) {
        std::string out(length, '\0');
        std::size_t filled = 0;
        while (filled < length) {
            const ssize_t n = ::pread(fd, out.data() + filled, length - filled, static_cast<off_t>(offset + filled));
            if (n < 0 && errno == EINTR)
                continue;
            // The end of the file or an error stops the loop. The result is then shorter than
            // asked for, which is the only sign the caller gets.
            if (n <= 0)
                break;
            filled += static_cast<std::size_t>(n);
        }
        out.resize(filled);
        return out;
    };
}

/// Refuses a zip whose listing holds more than `entries` entries before the listing is read: libarchive loads all
/// of it, every entry kept in memory, before it gives the first one.
void refuseLongListing(const OpenZip& zip, const fs::path& zipFile, std::uint64_t entries) {
    const auto readAt = readerOf(zip);
    const auto end = ZipDirectoryEnd::read(readAt, zip.size);
    if (!end)
        fail(zipFile, "read", "its listing's end record is missing or damaged");
    const auto tooMany = [&] { tooLarge(zipFile, "it holds more than " + std::to_string(entries) + " entries"); };
    // The number stated in the end record is tested first because it costs nothing more to read.
    // It may be untrue, so the listing itself is counted next.
    if (end->entries > entries)
        tooMany();
    const auto counted = end->countListing(readAt, entries);
    if (!counted)
        fail(zipFile, "read", "its listing is damaged");
    if (*counted > entries)
        tooMany();
}

// Prefers the UTF-8 name, then the name as libarchive holds it, then "", which isSafePath()
// refuses. The text can belong to the entry, so callers copy or compare it before they read the
// next header.
const char* entryPath(archive_entry* entry) {
    const char* utf8 = archive_entry_pathname_utf8(entry);
    if (utf8 == nullptr)
        utf8 = archive_entry_pathname(entry);
    return utf8 != nullptr ? utf8 : "";
}

ZipEntry::Type typeOf(archive_entry* entry) {
    switch (archive_entry_filetype(entry)) {
    case AE_IFREG:
        // A hard link is reported as a regular file but refers to another entry, so it is classed
        // as other, which check() and extract() refuse.
        return archive_entry_hardlink(entry) != nullptr ? ZipEntry::Type::other : ZipEntry::Type::file;
    case AE_IFDIR:
        return ZipEntry::Type::folder;
    case AE_IFLNK:
        return ZipEntry::Type::symlink;
    default:
        return ZipEntry::Type::other;
    }
}

// Accepts relative paths without a ".." component. Whole components are compared, so "a/../b" is
// refused while "a..b" passes.
bool isSafePath(std::string_view path) {
    if (path.empty() || path.front() == '/')
        return false;
    std::size_t start = 0;
    while (start <= path.size()) {
        auto end = path.find('/', start);
        if (end == std::string_view::npos)
            end = path.size();
        if (path.substr(start, end - start) == "..")
            return false;
        start = end + 1;
    }
    return true;
}

std::string randomSuffix() {
    std::random_device device;
    return std::to_string(device()) + std::to_string(device());
}

// Writes the header for one item and, for a regular file, its contents. The name is taken as
// given, so the caller adds the "/" that ends a folder's name.
void addFile(archive* writer, const fs::path& source, const std::string& name, const fs::path& zipFile,
             bool isRoot = false) {
    struct stat info {};
    // The given folder itself may be reached through a link; everything inside is stored as it is.
    if ((isRoot ? ::stat(source.c_str(), &info) : ::lstat(source.c_str(), &info)) != 0)
        fail(zipFile, "written", text::sentence("can't read “{}”", text::isolatedPath(source.string())));
    std::unique_ptr<archive_entry, EntryFree> entry(archive_entry_new());
    archive_entry_update_pathname_utf8(entry.get(), name.c_str());
    // Keeps the set-user, set-group and sticky bits beside the permissions; writeEntry() takes
    // only the lower 0777 when it extracts.
    archive_entry_set_perm(entry.get(), info.st_mode & 07777);
    archive_entry_set_mtime(entry.get(), info.st_mtim.tv_sec, info.st_mtim.tv_nsec);
    if (S_ISDIR(info.st_mode)) {
        archive_entry_set_filetype(entry.get(), AE_IFDIR);
        archive_entry_set_size(entry.get(), 0);
    } else if (S_ISLNK(info.st_mode)) {
        archive_entry_set_filetype(entry.get(), AE_IFLNK);
        archive_entry_set_size(entry.get(), 0);
        // The link's target is stored as text, and what it points to isn't packed in its place.
        archive_entry_update_symlink_utf8(entry.get(), fs::read_symlink(source).c_str());
    } else if (S_ISREG(info.st_mode)) {
        archive_entry_set_filetype(entry.get(), AE_IFREG);
        archive_entry_set_size(entry.get(), info.st_size);
    } else {
        fail(zipFile, "written",
             text::sentence("“{}” is neither a file, a folder nor a link", text::isolatedPath(source.string())));
    }
    // Stricter than the reading loops: even a warning from libarchive ends the packing.
    if (archive_write_header(writer, entry.get()) != ARCHIVE_OK)
        fail(zipFile, "written", archiveMessage(writer));
    if (!S_ISREG(info.st_mode))
        return;

    // O_NOFOLLOW makes this fail if the file was replaced by a link after lstat() looked at it.
    int fd = ::open(source.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0)
        fail(zipFile, "written", text::sentence("can't read “{}”", text::isolatedPath(source.string())));
    std::array<char, 64 * 1024> buffer{};
    for (;;) {
        ssize_t n = ::read(fd, buffer.data(), buffer.size());
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            ::close(fd);
            fail(zipFile, "written", text::sentence("can't read “{}”", text::isolatedPath(source.string())));
        }
        if (n == 0)
            break;
        // The descriptor is a plain number here, so each way out has to close it before fail()
        // throws.
        if (archive_write_data(writer, buffer.data(), static_cast<std::size_t>(n)) < 0) {
            ::close(fd);
            fail(zipFile, "written", archiveMessage(writer));
        }
    }
    ::close(fd);
}

// Splits at "/" and drops empty and "." parts: "a//./b/" gives "a" and "b", and "./" gives an
// empty list. A ".." is kept, so paths must pass isSafePath() first.
std::vector<std::string> components(std::string_view path) {
    std::vector<std::string> out;
    std::size_t start = 0;
    while (start <= path.size()) {
        auto end = path.find('/', start);
        if (end == std::string_view::npos)
            end = path.size();
        auto part = path.substr(start, end - start);
        if (!part.empty() && part != ".")
            out.emplace_back(part);
        start = end + 1;
    }
    return out;
}

// Every step is opened relative to the folder before it and never through a link, so nothing can be
// written outside the target, even when the target already holds links.
int openFolder(int parent, const std::string& name, mode_t mode, const fs::path& zipFile) {
    // The owner's bits are added so that entries can be written into a folder stored as read-only.
    // An existing name is accepted because entries share parent folders; the open below then fails
    // if it is a link or not a folder.
    if (::mkdirat(parent, name.c_str(), mode | 0700) != 0 && errno != EEXIST)
        fail(zipFile, "extracted", std::generic_category().message(errno));
    int fd = ::openat(parent, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        fail(zipFile, "extracted", text::sentence("“{}” is not a folder", name));
    return fd;
}

/// What is left to write: of the whole archive and of the entry being written.
struct Budget {
    // `total` runs down over the whole extraction, while `entry` is set anew before each entry.
    std::uint64_t total = 0;
    std::uint64_t entry = 0;
};

// Creates the folders an entry needs and, for a file, streams its data. `parts` must already be
// free of ".."; an empty list, as from "./", names the target itself and writes nothing.
void writeEntry(archive* reader, archive_entry* entry, int root, const std::vector<std::string>& parts,
                ZipEntry::Type type, const fs::path& zipFile, Budget& budget) {
    if (parts.empty())
        return;
    mode_t mode = archive_entry_perm(entry) & 0777;
    // Keeps every opened folder alive until the function returns, since `folder` only borrows the
    // number that the next step is opened against. The root stays the caller's.
    std::vector<std::unique_ptr<Descriptor>> chain;
    int folder = root;
    // For the file "a/b/c.txt" the first two parts are folders; for the folder "a/b/" both parts
    // are.
    std::size_t folders = type == ZipEntry::Type::folder ? parts.size() : parts.size() - 1;
    for (std::size_t i = 0; i < folders; ++i) {
        // Only the folder the entry names gets its stored permissions. Parents created on the way
        // get 0755.
        bool last = type == ZipEntry::Type::folder && i + 1 == parts.size();
        chain.push_back(std::make_unique<Descriptor>(openFolder(folder, parts[i], last ? mode : 0755, zipFile)));
        folder = chain.back()->fd;
    }
    if (type == ZipEntry::Type::folder)
        return;

    // An existing file is emptied and overwritten, but a link in its place makes the open fail. An
    // entry without permission bits gets 0644, as it would otherwise be unreadable.
    Descriptor file(::openat(folder, parts.back().c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC,
                             mode == 0 ? 0644 : mode));
    if (file.fd < 0)
        fail(zipFile, "extracted", text::sentence("“{}”: ", parts.back()) + std::generic_category().message(errno));
    std::array<char, 64 * 1024> buffer{};
    for (;;) {
        la_ssize_t n = archive_read_data(reader, buffer.data(), buffer.size());
        if (n < 0)
            fail(zipFile, "extracted", archiveMessage(reader));
        if (n == 0)
            break;
        // An entry's listed size is only a claim: the bytes it really holds are counted as they come.
        const auto count = static_cast<std::uint64_t>(n);
        // Tested before the write, so no byte over the budget reaches the disk: with 10 bytes
        // left, a block of 12 is refused whole.
        if (count > budget.entry || count > budget.total)
            tooLarge(zipFile, text::sentence("“{}” holds more than its listed size or the limit", parts.back()));
        budget.entry -= count;
        budget.total -= count;
        std::string_view data(buffer.data(), static_cast<std::size_t>(n));
        // write() may take fewer bytes than offered, so the rest is offered again until none is
        // left.
        while (!data.empty()) {
            ssize_t w = ::write(file.fd, data.data(), data.size());
            if (w < 0 && errno == EINTR)
                continue;
            if (w < 0)
                fail(zipFile, "extracted", std::generic_category().message(errno));
            data.remove_prefix(static_cast<std::size_t>(w));
        }
    }
    // Sets access and modification time alike, in whole seconds. It has to follow the last write,
    // which would change the modification time again.
    timespec times[2] = {{archive_entry_mtime(entry), 0}, {archive_entry_mtime(entry), 0}};
    ::futimens(file.fd, times);
}

} // namespace

void create(const fs::path& folder, const fs::path& zipFile, std::string_view topFolderName) {
    // The name becomes the first component of every entry, so it must be one plain component; with
    // ".." the zip would be refused by check().
    if (topFolderName.empty() || topFolderName == "." || topFolderName == ".." ||
        topFolderName.find('/') != std::string_view::npos)
        fail(zipFile, "written", text::sentence("the folder name “{}” can't be used", topFolderName));
    Utf8Names names;
    std::error_code ec;
    if (!fs::is_directory(folder, ec))
        fail(zipFile, "written", text::sentence("“{}” is not a folder", text::isolatedPath(folder.string())));

    // All paths are collected before the temporary file exists, so that file can't be packed into
    // itself when the zip is written inside the folder.
    std::vector<fs::path> items;
    // The iterator doesn't enter linked folders by default, so a link that points back up can't
    // cause an endless walk.
    for (fs::recursive_directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec))
        items.push_back(it->path());
    // An error also ends the loop above; without this test a partly read folder would be packed as
    // if it were complete.
    if (ec)
        fail(zipFile, "written", ec.message());
    // Makes the order of entries independent of the order in which the file system lists them, and
    // puts a folder before its contents.
    std::sort(items.begin(), items.end());

    // Placed beside the zip so that the rename stays within one file system and replaces an older
    // zip in one step. The random part keeps two runs from sharing a file.
    fs::path temporary = zipFile.parent_path() / ("." + zipFile.filename().string() + "." + randomSuffix() + ".tmp");
    try {
        Writer writer(archive_write_new());
        archive_write_set_format_zip(writer.get());
        // Has libarchive store the entry names as UTF-8.
        archive_write_set_options(writer.get(), "hdrcharset=UTF-8");
        if (archive_write_open_filename(writer.get(), temporary.c_str()) != ARCHIVE_OK)
            fail(zipFile, "written", archiveMessage(writer.get()));
        std::string top(topFolderName);
        addFile(writer.get(), folder, top + "/", zipFile, true);
        for (const auto& item : items) {
            // With the folder "/x/photos" and the top name "Pics", the item "/x/photos/a/b.jpg" is
            // stored as "Pics/a/b.jpg".
            std::string name = top + "/" + item.lexically_relative(folder).generic_string();
            // Asks about the item itself, so a link to a folder gets no "/" and stays a link.
            if (fs::is_directory(fs::symlink_status(item)))
                name += "/";
            addFile(writer.get(), item, name, zipFile);
        }
        // Closing writes the zip's listing, so it must succeed before the rename. Left to the
        // writer's deleter, an error here would go unnoticed.
        if (archive_write_close(writer.get()) != ARCHIVE_OK)
            fail(zipFile, "written", archiveMessage(writer.get()));
        fs::rename(temporary, zipFile, ec);
        if (ec)
            fail(zipFile, "written", ec.message());
    } catch (...) {
        // The writer has already been freed when this runs, since it lives inside the try block.
        // The error code overload keeps a failed removal from replacing the original error.
        fs::remove(temporary, ec);
        throw;
    }
}

std::vector<ZipEntry> list(const fs::path& zipFile) {
    Utf8Names names;
    OpenZip reader = openReader(zipFile);
    std::vector<ZipEntry> entries;
    archive_entry* entry = nullptr;
    int status;
    // A warning still comes with an entry that can be used, so only other results end the loop.
    while ((status = archive_read_next_header(reader.get(), &entry)) == ARCHIVE_OK || status == ARCHIVE_WARN) {
        ZipEntry out;
        out.path = entryPath(entry);
        out.type = typeOf(entry);
        // An entry whose header gives no size is listed as 0, which therefore doesn't prove that
        // it is empty.
        out.size = archive_entry_size_is_set(entry) ? static_cast<std::uint64_t>(archive_entry_size(entry)) : 0;
        out.permissions = archive_entry_perm(entry);
        if (const char* link = archive_entry_symlink(entry))
            out.linkTarget = link;
        entries.push_back(std::move(out));
        archive_read_data_skip(reader.get());
    }
    if (status != ARCHIVE_EOF)
        fail(zipFile, "read", archiveMessage(reader.get()));
    return entries;
}

// Tests the cheapest facts first: the size of the zip, then the length of its listing, then each
// entry's type, path and listed size. The data isn't unpacked, so the sizes here are those the zip
// claims; extract() counts the real ones.
void check(const fs::path& zipFile, const ZipLimits& limits) {
    Utf8Names names;
    OpenZip reader = openReader(zipFile, limits.totalBytes);
    const auto zipSize = reader.size;
    refuseLongListing(reader, zipFile, limits.entries);
    std::uint64_t entries = 0;
    std::uint64_t total = 0;
    archive_entry* entry = nullptr;
    int status;
    // Counted as the listing is read, never collected: a hostile listing may be long.
    while ((status = archive_read_next_header(reader.get(), &entry)) == ARCHIVE_OK || status == ARCHIVE_WARN) {
        const std::string path = entryPath(entry);
        const auto type = typeOf(entry);
        // One link, special file, absolute path or ".." component refuses the whole zip, not just
        // that entry.
        if ((type != ZipEntry::Type::file && type != ZipEntry::Type::folder) || !isSafePath(path))
            throw ZipError(text::sentence("The zip “{}” holds an entry that can't be extracted safely: “{}”.",
                                          zipFile.filename().string(), path));
        if (++entries > limits.entries)
            tooLarge(zipFile, "it holds more than " + std::to_string(limits.entries) + " entries");
        const auto size = archive_entry_size_is_set(entry) ? static_cast<std::uint64_t>(archive_entry_size(entry)) : 0;
        if (size > limits.entryBytes)
            tooLarge(zipFile, text::sentence("“{}” is larger than {} bytes", path, limits.entryBytes));
        total += size;
        if (total > limits.totalBytes)
            tooLarge(zipFile, "its files come to more than " + std::to_string(limits.totalBytes) + " bytes");
        // Divides the total instead of multiplying the zip's size, which could overflow. With a
        // ratio of 100 and a zip of 1000 bytes, 100099 bytes still pass (1000) and 100100 are
        // refused (1001). A ratio of 0 turns the test off.
        if (limits.ratio != 0 && total / limits.ratio > zipSize)
            tooLarge(zipFile, "its files are more than " + std::to_string(limits.ratio) + " times its own size");
        archive_read_data_skip(reader.get());
    }
    if (status != ARCHIVE_EOF)
        fail(zipFile, "read", archiveMessage(reader.get()));
}

void extract(const fs::path& zipFile, const fs::path& target, const ZipLimits& limits) {
    Utf8Names names;
    // Check every entry before writing anything, so a hostile archive leaves no trace.
    check(zipFile, limits);

    std::error_code ec;
    fs::create_directories(target, ec);
    if (ec)
        fail(zipFile, "extracted", ec.message());

    OpenZip reader = openReader(zipFile);
    // The target itself may be reached through a link; only the steps below it refuse links.
    Descriptor root(::open(target.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (root.fd < 0)
        fail(zipFile, "extracted", std::generic_category().message(errno));
    Budget budget{limits.totalBytes, 0};
    archive_entry* entry = nullptr;
    int status;
    while ((status = archive_read_next_header(reader.get(), &entry)) == ARCHIVE_OK || status == ARCHIVE_WARN) {
        // Checked again here: the archive is read a second time and must not differ from what was checked.
        std::string path = entryPath(entry);
        auto type = typeOf(entry);
        if ((type != ZipEntry::Type::file && type != ZipEntry::Type::folder) || !isSafePath(path))
            fail(zipFile, "extracted", "the zip changed while it was read");
        budget.entry = limits.entryBytes;
        // The smaller of the limit and the listed size counts: a limit of 1000 with 500 listed
        // allows 500 bytes. Without a listed size the limit alone applies.
        if (archive_entry_size_is_set(entry))
            budget.entry = std::min(budget.entry, static_cast<std::uint64_t>(archive_entry_size(entry)));
        writeEntry(reader.get(), entry, root.fd, components(path), type, zipFile, budget);
    }
    if (status != ARCHIVE_EOF)
        fail(zipFile, "extracted", archiveMessage(reader.get()));
}

std::optional<std::string> readEntry(const fs::path& zipFile, std::string_view path, std::size_t limit) {
    Utf8Names names;
    OpenZip reader = openReader(zipFile);
    archive_entry* entry = nullptr;
    int status;
    while ((status = archive_read_next_header(reader.get(), &entry)) == ARCHIVE_OK || status == ARCHIVE_WARN) {
        // The path must equal the stored name exactly, and a folder or link of that name is passed
        // over. The first file that matches is the one returned.
        if (entryPath(entry) != path || typeOf(entry) != ZipEntry::Type::file) {
            archive_read_data_skip(reader.get());
            continue;
        }
        // Refuses on the listed size before any data is unpacked. The size may be unset or too
        // small, so the loop below also counts what really arrives.
        if (archive_entry_size_is_set(entry) && static_cast<std::uint64_t>(archive_entry_size(entry)) > limit)
            tooLarge(zipFile, text::sentence("“{}” is larger than {} bytes", path, limit));
        std::string contents;
        std::array<char, 64 * 1024> buffer{};
        for (;;) {
            la_ssize_t n = archive_read_data(reader.get(), buffer.data(), buffer.size());
            if (n < 0)
                fail(zipFile, "read", archiveMessage(reader.get()));
            // An empty file gives an empty string, which callers can tell from none, the answer
            // for a missing entry.
            if (n == 0)
                return contents;
            if (contents.size() + static_cast<std::size_t>(n) > limit)
                tooLarge(zipFile, text::sentence("“{}” is larger than {} bytes", path, limit));
            contents.append(buffer.data(), static_cast<std::size_t>(n));
        }
    }
    // None is returned only after the listing was read to its end without a match; a zip that
    // breaks off earlier throws instead.
    if (status != ARCHIVE_EOF)
        fail(zipFile, "read", archiveMessage(reader.get()));
    return std::nullopt;
}

// Changes the allocator for the whole process, not just for zips. Setting these values also stops
// glibc from adjusting its thresholds by itself.
void keepCompressorMemory() {
    // Blocks below 1 MiB come from the heap, and up to 32 MiB free at its top stays there.
    ::mallopt(M_MMAP_THRESHOLD, 1 << 20);
    ::mallopt(M_TRIM_THRESHOLD, 32 << 20);
}

} // namespace qm::zip
