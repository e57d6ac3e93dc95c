#include "support/ArchiveExtraction.hpp"

#include "support/ArchiveNames.hpp"
#include "support/CodeSignatureManifest.hpp"

#include <archive.h>
#include <archive_entry.h>

#include <deque>
#include <iterator>
#include <map>
#include <memory>
#include <vector>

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

/// What the first reading saw of one entry; the second reading must see the same.
struct Entry {
    std::string name;
    unsigned int type = 0;
    bool hardLink = false;
    std::string link;

    bool operator==(const Entry&) const = default;
};

Entry entryOf(archive_entry* entry) {
    const char* link = archive_entry_symlink_utf8(entry);
    if (link == nullptr)
        link = archive_entry_symlink(entry);
    return {entryName(entry), archive_entry_filetype(entry), archive_entry_hardlink(entry) != nullptr,
            link != nullptr ? link : ""};
}

/// The path's components without "." and empty ones, joined with "/".
std::string key(const std::vector<std::string>& components) {
    std::string joined;
    for (const auto& c : components)
        joined += (joined.empty() ? "" : "/") + c;
    return joined;
}

/// Whether a link's target stays inside the archive's tree when every link of the archive on the way is
/// followed, as the file system will once they are all written: "a -> .." and "b -> a/.." each look inside,
/// but b leads out.
bool staysInside(const fs::path& linkPath, const std::string& target, const std::map<std::string, std::string>& links) {
    std::vector<std::string> resolved;
    for (const auto& part : linkPath.parent_path())
        if (!part.empty() && part != ".")
            resolved.push_back(part.string());
    std::deque<std::string> pending;
    for (const auto& part : fs::path(target))
        pending.push_back(part.string());
    int hops = 0;
    while (!pending.empty()) {
        const std::string part = pending.front();
        pending.pop_front();
        if (part.empty() || part == ".")
            continue;
        if (part == "/")
            return false;
        if (part == "..") {
            if (resolved.empty())
                return false;
            resolved.pop_back();
            continue;
        }
        resolved.push_back(part);
        const auto next = links.find(key(resolved));
        if (next == links.end())
            continue;
        if (++hops > 40 || fs::path(next->second).is_absolute())
            return false;
        resolved.pop_back();
        const fs::path further(next->second);
        for (auto it = std::make_reverse_iterator(further.end()); it != std::make_reverse_iterator(further.begin());
             ++it)
            pending.push_front(it->string());
    }
    return true;
}

bool safe(const Entry& entry, bool anyLinkTarget, const std::map<std::string, std::string>& links) {
    if (entry.name.empty())
        return false;
    const fs::path path(entry.name);
    if (path.is_absolute())
        return false;
    for (const auto& part : path)
        if (part == "..")
            return false;
    switch (entry.type) {
    case AE_IFREG:
        return !entry.hardLink;
    case AE_IFDIR:
        return true;
    case AE_IFLNK:
        if (entry.link.empty())
            return false;
        return anyLinkTarget || staysInside(path, entry.link, links);
    default:
        return false;
    }
}

} // namespace

void extractArchive(const ArchiveOpener& open, const fs::path& destination, bool anyLinkTarget) {
    // The disk writer takes names in the locale's character set.
    useUtf8Names();
    std::vector<Entry> entries;
    {
        Reader reader(open());
        archive_entry* entry = nullptr;
        int status;
        while ((status = archive_read_next_header(reader.get(), &entry)) == ARCHIVE_OK || status == ARCHIVE_WARN) {
            entries.push_back(entryOf(entry));
            archive_read_data_skip(reader.get());
        }
        if (status != ARCHIVE_EOF)
            throw StandinError(errorOf(reader.get()));
    }
    // Links are judged against every link of the archive, so all are known before any is checked.
    std::map<std::string, std::string> links;
    for (const auto& entry : entries) {
        if (entry.type != AE_IFLNK)
            continue;
        std::vector<std::string> parts;
        for (const auto& part : fs::path(entry.name))
            if (!part.empty() && part != ".")
                parts.push_back(part.string());
        links[key(parts)] = entry.link;
    }
    for (const auto& entry : entries)
        if (!safe(entry, anyLinkTarget, links))
            throw StandinError("refusing the unsafe entry " + (entry.name.empty() ? "(no name)" : entry.name));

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
    std::size_t index = 0;
    while ((status = archive_read_next_header(reader.get(), &entry)) == ARCHIVE_OK || status == ARCHIVE_WARN) {
        // The archive is read a second time and must not differ from what was checked.
        if (index >= entries.size() || !(entryOf(entry) == entries[index++]))
            throw StandinError("the archive changed while it was read");
        const std::string inside = entries[index - 1].name;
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
