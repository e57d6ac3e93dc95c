#include "support/ArchiveExtraction.hpp"

#include "support/CodeSignatureManifest.hpp"

#include <archive.h>
#include <archive_entry.h>

#include <memory>

namespace qm::standins {
namespace {

namespace fs = std::filesystem;

struct ReadFree {
    void operator()(archive* a) const { archive_read_free(a); }
};
struct WriteFree {
    void operator()(archive* a) const { archive_write_free(a); }
};
using Reader = std::unique_ptr<archive, ReadFree>;

std::string errorOf(archive* a) {
    const char* text = archive_error_string(a);
    return text != nullptr ? text : "unknown error";
}

bool safe(archive_entry* entry, bool anyLinkTarget) {
    const char* name = archive_entry_pathname(entry);
    if (name == nullptr || *name == '\0')
        return false;
    const fs::path path(name);
    if (path.is_absolute())
        return false;
    for (const auto& part : path)
        if (part == "..")
            return false;
    switch (archive_entry_filetype(entry)) {
    case AE_IFREG:
        return archive_entry_hardlink(entry) == nullptr;
    case AE_IFDIR:
        return true;
    case AE_IFLNK: {
        const char* link = archive_entry_symlink(entry);
        if (link == nullptr || *link == '\0')
            return false;
        if (anyLinkTarget)
            return true;
        if (fs::path(link).is_absolute())
            return false;
        const fs::path resolved = (path.parent_path() / link).lexically_normal();
        return !resolved.empty() && *resolved.begin() != "..";
    }
    default:
        return false;
    }
}

} // namespace

void extractArchive(const ArchiveOpener& open, const fs::path& destination, bool anyLinkTarget) {
    {
        Reader reader(open());
        archive_entry* entry = nullptr;
        int status;
        while ((status = archive_read_next_header(reader.get(), &entry)) == ARCHIVE_OK || status == ARCHIVE_WARN) {
            if (!safe(entry, anyLinkTarget))
                throw StandinError(std::string("refusing the unsafe entry ") +
                                   (archive_entry_pathname(entry) ? archive_entry_pathname(entry) : "(no name)"));
            archive_read_data_skip(reader.get());
        }
        if (status != ARCHIVE_EOF)
            throw StandinError(errorOf(reader.get()));
    }

    fs::create_directories(destination);
    // Entries are written relative to the destination, so the secure checks look only at what the archive
    // names, not at links the user has in the destination's own path.
    const fs::path previous = fs::current_path();
    fs::current_path(destination);
    struct Restore {
        const fs::path& path;
        ~Restore() {
            std::error_code ec;
            fs::current_path(path, ec);
        }
    } restore{previous};
    Reader reader(open());
    std::unique_ptr<archive, WriteFree> writer(archive_write_disk_new());
    archive_write_disk_set_options(writer.get(), ARCHIVE_EXTRACT_TIME | ARCHIVE_EXTRACT_PERM |
                                                     ARCHIVE_EXTRACT_SECURE_SYMLINKS | ARCHIVE_EXTRACT_SECURE_NODOTDOT |
                                                     ARCHIVE_EXTRACT_SECURE_NOABSOLUTEPATHS);
    archive_entry* entry = nullptr;
    int status;
    while ((status = archive_read_next_header(reader.get(), &entry)) == ARCHIVE_OK || status == ARCHIVE_WARN) {
        // Checked again: the archive is read a second time and must not differ from what was checked.
        if (!safe(entry, anyLinkTarget))
            throw StandinError("the archive changed while it was read");
        const std::string inside = archive_entry_pathname(entry);
        if (archive_write_header(writer.get(), entry) != ARCHIVE_OK)
            throw StandinError(inside + ": " + errorOf(writer.get()));
        const void* block = nullptr;
        size_t size = 0;
        la_int64_t offset = 0;
        int r;
        while ((r = archive_read_data_block(reader.get(), &block, &size, &offset)) == ARCHIVE_OK)
            if (archive_write_data_block(writer.get(), block, size, offset) != ARCHIVE_OK)
                throw StandinError(inside + ": " + errorOf(writer.get()));
        if (r != ARCHIVE_EOF)
            throw StandinError(inside + ": " + errorOf(reader.get()));
        if (archive_write_finish_entry(writer.get()) != ARCHIVE_OK)
            throw StandinError(inside + ": " + errorOf(writer.get()));
    }
    if (status != ARCHIVE_EOF)
        throw StandinError(errorOf(reader.get()));
    if (archive_write_close(writer.get()) != ARCHIVE_OK)
        throw StandinError(errorOf(writer.get()));
}

} // namespace qm::standins
