#include "support/ArchiveContents.hpp"

#include "Platform/Crypto/Hex.hpp"
#include "Platform/Crypto/Sha256.hpp"
#include "support/ArchiveNames.hpp"
#include "support/CodeSignatureManifest.hpp"

#include <archive.h>
#include <archive_entry.h>

#include <array>
#include <memory>

namespace qm::standins {
namespace {

constexpr std::size_t maxKeptBytes = 16 * 1024 * 1024;

struct ArchiveDeleter {
    void operator()(archive* a) const { archive_read_free(a); }
};
using Reader = std::unique_ptr<archive, ArchiveDeleter>;

std::string errorOf(archive* a) {
    const char* text = archive_error_string(a);
    return text != nullptr ? text : "unknown error";
}

std::map<std::string, ArchivedEntry> readEntries(archive* a, const std::string& what, const KeepBytes& keep) {
    std::map<std::string, ArchivedEntry> out;
    archive_entry* entry = nullptr;
    std::array<char, 64 * 1024> buffer{};
    for (;;) {
        const int rc = archive_read_next_header(a, &entry);
        if (rc == ARCHIVE_EOF)
            break;
        if (rc != ARCHIVE_OK && rc != ARCHIVE_WARN)
            throw StandinError("Couldn't read " + what + ": " + errorOf(a));
        const auto type = archive_entry_filetype(entry);
        if (type == AE_IFLNK) {
            const char* target = archive_entry_symlink_utf8(entry);
            if (target == nullptr)
                target = archive_entry_symlink(entry);
            ArchivedEntry item;
            item.link = target != nullptr ? target : "";
            out[entryName(entry)] = std::move(item);
            continue;
        }
        if (type != AE_IFREG)
            continue;
        const std::string path = entryName(entry);
        const bool kept = keep && keep(path);
        ArchivedEntry item;
        std::string bytes;
        Sha256 digest;
        for (;;) {
            const la_ssize_t n = archive_read_data(a, buffer.data(), buffer.size());
            if (n < 0)
                throw StandinError("Couldn't read " + path + " in " + what + ": " + errorOf(a));
            if (n == 0)
                break;
            digest.update(std::string_view(buffer.data(), static_cast<std::size_t>(n)));
            if (kept && bytes.size() + static_cast<std::size_t>(n) <= maxKeptBytes)
                bytes.append(buffer.data(), static_cast<std::size_t>(n));
        }
        item.sha256 = hex::encode(digest.finish());
        if (kept)
            item.bytes = std::move(bytes);
        out[path] = std::move(item);
    }
    return out;
}

} // namespace

std::map<std::string, ArchivedEntry> readZipEntries(const std::filesystem::path& zip, const KeepBytes& keep) {
    useUtf8Names();
    Reader a(archive_read_new());
    archive_read_support_format_zip(a.get());
    const std::string what = "the zip " + zip.string();
    if (archive_read_open_filename(a.get(), zip.c_str(), 64 * 1024) != ARCHIVE_OK)
        throw StandinError("Couldn't read " + what + ": " + errorOf(a.get()));
    return readEntries(a.get(), what, keep);
}

std::map<std::string, ArchivedEntry> readTarEntries(std::string_view tar, const KeepBytes& keep) {
    useUtf8Names();
    Reader a(archive_read_new());
    archive_read_support_format_tar(a.get());
    archive_read_support_filter_gzip(a.get());
    const std::string what = "the disk image's contents";
    if (archive_read_open_memory(a.get(), tar.data(), tar.size()) != ARCHIVE_OK)
        throw StandinError("Couldn't read " + what + ": " + errorOf(a.get()));
    return readEntries(a.get(), what, keep);
}

} // namespace qm::standins
