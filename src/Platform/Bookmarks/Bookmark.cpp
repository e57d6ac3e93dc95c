/*
 * Remembers a file by its path together with its device and inode numbers, so it can be found
 * again after a move or a replacement. make takes the identity from the file system, data and
 * fromData carry it through a small JSON object, and resolve compares it with what is on disk now.
 */
#include "Platform/Bookmarks/Bookmark.hpp"

#include "Platform/Bookmarks/BookmarkSearch.hpp"
#include "Platform/Json/Json.hpp"

#include <sys/stat.h>

#include <charconv>
#include <string>

namespace qm {
namespace {

constexpr int formatVersion = 1;

struct Identity {
    std::uint64_t device;
    std::uint64_t inode;
};

std::optional<Identity> identityAt(const std::filesystem::path& path) {
    // lstat describes a link itself, so a bookmark made on a link identifies the link and not its
    // target.
    struct stat info {};
    if (::lstat(path.c_str(), &info) != 0)
        return std::nullopt;
    return Identity{static_cast<std::uint64_t>(info.st_dev), static_cast<std::uint64_t>(info.st_ino)};
}

// Numbers as decimal text: JSON readers elsewhere may not keep 64-bit integers exact.
std::optional<std::uint64_t> number(const json::Json& object, const char* key) {
    auto it = object.find(key);
    if (it == object.end() || !it->is_string())
        return std::nullopt;
    const auto& text = it->get_ref<const std::string&>();
    std::uint64_t value = 0;
    // The whole text must be one number that fits 64 bits: "42" is accepted, while "42x" stops
    // before the end and "-1" or an empty text fails to parse.
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size() || text.empty())
        return std::nullopt;
    return value;
}

} // namespace

std::optional<Bookmark> Bookmark::make(const std::filesystem::path& path) {
    std::error_code error;
    // Made absolute first, since fromData and resolve both refuse a relative path, whose meaning
    // would change with the working directory.
    auto absolute = std::filesystem::absolute(path, error);
    if (error)
        return std::nullopt;
    auto identity = identityAt(absolute);
    if (!identity)
        return std::nullopt;
    return Bookmark{absolute, identity->device, identity->inode};
}

Bytes Bookmark::data() const {
    json::Json object{{"version", formatVersion},
                      {"path", path.string()},
                      {"device", std::to_string(device)},
                      {"inode", std::to_string(inode)}};
    const std::string text = json::compact(object);
    return Bytes(text.begin(), text.end());
}

std::optional<Bookmark> Bookmark::fromData(const Bytes& data) {
    try {
        auto object = json::parse(std::string_view(reinterpret_cast<const char*>(data.data()), data.size()));
        if (!object.is_object())
            return std::nullopt;
        auto version = object.find("version");
        auto path = object.find("path");
        // Another version is refused outright, so changing the layout in data() needs a new
        // formatVersion, and bookmarks stored earlier then stop loading unless they are handled
        // here.
        if (version == object.end() || !version->is_number_integer() || version->get<int>() != formatVersion ||
            path == object.end() || !path->is_string())
            return std::nullopt;
        auto device = number(object, "device");
        auto inode = number(object, "inode");
        std::filesystem::path stored(path->get<std::string>());
        if (!device || !inode || !stored.is_absolute())
            return std::nullopt;
        return Bookmark{stored, *device, *inode};
    } catch (const std::exception&) {
        return std::nullopt; // bytes from some other program, or damaged
    }
}

// Tries the cheapest and surest answer first. The flag in the result is false only when the same
// file is still at the stored path; it is true when the search found it or another file has taken
// its place.
std::optional<ResolvedBookmark> Bookmark::resolve() const {
    if (path.empty() || !path.is_absolute())
        return std::nullopt;
    auto current = identityAt(path);
    if (current && current->device == device && current->inode == inode)
        return ResolvedBookmark{path, false};
    // Runs before the path's present occupant is accepted. If inode 10 was stored and the path now
    // holds inode 12, a match found for 10 wins over the newcomer.
    if (auto found = BookmarkSearch{}.find(path, device, inode))
        return ResolvedBookmark{*found, true};
    // Nothing matched the identity, but the path is occupied, as after a save that swaps in a new
    // file under the old name, so the path decides.
    if (current)
        return ResolvedBookmark{path, true};
    return std::nullopt;
}

} // namespace qm
