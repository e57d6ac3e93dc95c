/*
 * Walks a zip once from front to back with libarchive, hashing each regular file as its data
 * streams through a fixed buffer. Memory therefore grows only with the entries the caller asks to
 * keep.
 */
#include "support/ZipContents.hpp"

#include "Platform/Crypto/Hex.hpp"
#include "Platform/Crypto/Sha256.hpp"
#include "support/CodeSignatureManifest.hpp"

#include <archive.h>
#include <archive_entry.h>

#include <array>
#include <memory>

namespace qm::standins {
namespace {

constexpr std::size_t maxKeptBytes = 16 * 1024 * 1024;

// Lets unique_ptr free the reader on the throwing paths too.
struct ArchiveDeleter {
    void operator()(archive* a) const { archive_read_free(a); }
};

} // namespace

std::map<std::string, ZipFileEntry> readZipFiles(const std::filesystem::path& zip,
                                                 const std::function<bool(const std::string&)>& keep) {
    std::unique_ptr<archive, ArchiveDeleter> a(archive_read_new());
    archive_read_support_format_zip(a.get());
    if (archive_read_open_filename(a.get(), zip.c_str(), 64 * 1024) != ARCHIVE_OK)
        throw StandinError("Couldn't read the zip " + zip.string() + ": " + archive_error_string(a.get()));
    std::map<std::string, ZipFileEntry> out;
    archive_entry* entry = nullptr;
    std::array<char, 64 * 1024> buffer{};
    for (;;) {
        const int rc = archive_read_next_header(a.get(), &entry);
        if (rc == ARCHIVE_EOF)
            break;
        // ARCHIVE_WARN still delivers a usable entry, so only worse results stop the reading.
        if (rc != ARCHIVE_OK && rc != ARCHIVE_WARN)
            throw StandinError("Couldn't read the zip " + zip.string() + ": " + archive_error_string(a.get()));
        // Folders and symbolic links are left out of the result.
        if (archive_entry_filetype(entry) != AE_IFREG)
            continue;
        const std::string path = archive_entry_pathname(entry) != nullptr ? archive_entry_pathname(entry) : "";
        // An empty keep function keeps nothing.
        const bool kept = keep && keep(path);
        ZipFileEntry item;
        std::string bytes;
        Sha256 digest;
        for (;;) {
            const la_ssize_t n = archive_read_data(a.get(), buffer.data(), buffer.size());
            if (n < 0)
                throw StandinError("Couldn't read " + path + " in the zip: " + archive_error_string(a.get()));
            if (n == 0)
                break;
            // Hashed before the size check, so the digest covers the whole entry even when the
            // kept bytes stop short at maxKeptBytes.
            digest.update(std::string_view(buffer.data(), static_cast<std::size_t>(n)));
            if (kept && bytes.size() + static_cast<std::size_t>(n) <= maxKeptBytes)
                bytes.append(buffer.data(), n);
        }
        item.sha256 = hex::encode(digest.finish());
        if (kept)
            item.bytes = std::move(bytes);
        // When a path is stored twice, the later entry replaces the earlier one.
        out[path] = std::move(item);
    }
    return out;
}

} // namespace qm::standins
