// Stand-in for hdiutil, with disk images of its own format (support/DiskImageFormat.hpp), possibly followed by
// codesign's and stapler's trailers.
// Commands:
//   hdiutil create -volname <name> -srcfolder <folder> [-ov] [-format UDZO|UDRO|UDBZ|ULFO|ULMO] [-fs ...] <image>
//   hdiutil attach [-readonly] [-nobrowse] [-noautoopen] [-noverify] -mountpoint <folder> <image>
//   hdiutil detach <mount point> [-force]
// "Attaching" extracts the contents into the mount point, read-only, with a marker file that "detaching" looks
// for before it removes anything, so a folder that was never attached is never emptied.

#include "support/ArchiveExtraction.hpp"
#include "support/ArchiveNames.hpp"
#include "support/CodeSignatureManifest.hpp"
#include "support/DiskImageFormat.hpp"

#include "Platform/Files/Files.hpp"
#include "Platform/Json/Json.hpp"

#include <archive.h>
#include <archive_entry.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <iostream>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace {

using namespace qm;
using namespace qm::standins;
namespace fs = std::filesystem;

// Attach writes this file into the mount point and detach insists on it. Both must use the same
// name, or attached folders could not be detached.
constexpr const char* markerName = ".qm-hdiutil-attached";

// Prints the reason in one common form and returns 1, so the commands can end with "return
// fail(...)".
int fail(const std::string& command, const std::string& why) {
    std::cerr << "hdiutil: " << command << " failed - " << why << "\n";
    return 1;
}

// The arguments after the verb, sorted by kind. Flags nobody asks about are accepted without
// effect, which is how options such as -nobrowse or -force pass.
struct Arguments {
    std::map<std::string, std::string> values; ///< options with a value
    std::vector<std::string> flags;
    std::vector<std::string> operands;

    bool has(const std::string& flag) const { return std::find(flags.begin(), flags.end(), flag) != flags.end(); }
    // Gives none when the option was not given, which callers keep apart from an option with an
    // empty value.
    std::optional<std::string> value(const std::string& option) const {
        auto it = values.find(option);
        return it == values.end() ? std::nullopt : std::optional<std::string>(it->second);
    }
};

// The caller's list withValue decides which options take the next argument. An option that takes a
// value but isn't in the list would become a flag, and its value would then be counted as an
// operand. Parsing starts at 2 to pass over the program name and the verb. If an option with a
// value is repeated, the last one counts.
Arguments parseArguments(int argc, char** argv, int first, const std::vector<std::string>& withValue) {
    Arguments out;
    for (int i = first; i < argc; ++i) {
        const std::string a = argv[i];
        if (std::find(withValue.begin(), withValue.end(), a) != withValue.end()) {
            if (i + 1 >= argc)
                throw StandinError(a + " needs a value");
            out.values[a] = argv[++i];
        } else if (a.size() > 1 && a[0] == '-') {
            out.flags.push_back(a);
        } else {
            out.operands.push_back(a);
        }
    }
    return out;
}

// Lets unique_ptr free the writer on every way out, exceptions included. libarchive closes a
// writer that is still open when it is freed, and this may write once more, so the buffer it
// writes to must outlive it.
struct WriteFree {
    void operator()(archive* a) const { archive_write_free(a); }
};
struct EntryFree {
    void operator()(archive_entry* e) const { archive_entry_free(e); }
};

// Adds one file, folder or link to the tar under the given name. Name, mode, time, type and size
// must all be set before the header is written, because the header carries them.
void addEntry(archive* writer, const fs::path& path, const std::string& name) {
    struct stat info {};
    // lstat describes a link itself, so links are stored as links and not as what they point to.
    if (::lstat(path.c_str(), &info) != 0)
        throw StandinError("can't read " + path.string());
    std::unique_ptr<archive_entry, EntryFree> entry(archive_entry_new());
    archive_entry_update_pathname_utf8(entry.get(), name.c_str());
    // The mask keeps the permission bits and drops the file type, which is set separately below:
    // 0100644 becomes 0644.
    archive_entry_set_perm(entry.get(), info.st_mode & 07777);
    archive_entry_set_mtime(entry.get(), info.st_mtim.tv_sec, info.st_mtim.tv_nsec);
    std::string data;
    if (S_ISDIR(info.st_mode)) {
        archive_entry_set_filetype(entry.get(), AE_IFDIR);
    } else if (S_ISLNK(info.st_mode)) {
        archive_entry_set_filetype(entry.get(), AE_IFLNK);
        archive_entry_update_symlink_utf8(entry.get(), fs::read_symlink(path).c_str());
    } else if (S_ISREG(info.st_mode)) {
        archive_entry_set_filetype(entry.get(), AE_IFREG);
        // The content is read before the header is written, and the size comes from what was read,
        // not from lstat. Header and data therefore agree even if the file changed in between.
        data = files::read(path);
        archive_entry_set_size(entry.get(), static_cast<la_int64_t>(data.size()));
    } else {
        throw StandinError(path.string() + " is neither a file, a folder nor a link");
    }
    if (archive_write_header(writer, entry.get()) != ARCHIVE_OK)
        throw StandinError(archive_error_string(writer));
    // Folders, links and empty files have no data and are complete with the header alone.
    if (!data.empty() && archive_write_data(writer, data.data(), data.size()) < 0)
        throw StandinError(archive_error_string(writer));
}

// Checks all arguments first, then builds the tar in memory and writes the image in one step. If
// anything fails before that, an existing image stays as it was.
int create(int argc, char** argv) {
    const Arguments args = parseArguments(argc, argv, 2, {"-volname", "-srcfolder", "-format", "-fs", "-size"});
    const auto volume = args.value("-volname");
    const auto source = args.value("-srcfolder");
    const std::string format = args.value("-format").value_or("UDZO");
    if (!source || args.operands.size() != 1)
        return fail("create", "usage: hdiutil create -srcfolder <folder> [-volname <name>] [-ov] <image>");
    static const std::vector<std::string> formats{"UDZO", "UDRO", "UDBZ", "ULFO", "ULMO"};
    if (std::find(formats.begin(), formats.end(), format) == formats.end())
        return fail("create", "unsupported image format " + format);
    if (!fs::is_directory(*source))
        return fail("create", *source + ": No such file or directory");
    fs::path image = args.operands.front();
    // Adds the extension unless the name already ends in it, so "Example 1.2" becomes "Example
    // 1.2.dmg". This comes before the test for an existing file, which has to look at the final
    // name.
    if (image.extension() != ".dmg")
        image += ".dmg";
    if (fs::exists(image) && !args.has("-ov"))
        return fail("create", "File exists");

    json::Json header = json::Json::object();
    header["volumeName"] = volume.value_or(fs::path(*source).filename().string());
    header["format"] = format;

    std::vector<fs::path> items;
    for (const auto& entry : fs::recursive_directory_iterator(*source))
        items.push_back(entry.path());
    // Directory listings come in no fixed order. Sorting makes the order of the entries repeatable
    // and puts each folder ahead of what is in it, since a path sorts before the longer paths that
    // begin with it.
    std::sort(items.begin(), items.end());

    // The tar goes to memory, then the whole image is written atomically.
    std::string tar;
    {
        std::unique_ptr<archive, WriteFree> writer(archive_write_new());
        archive_write_set_format_pax_restricted(writer.get());
        // UDRO is stored as a plain tar. The other formats are all compressed with gzip, and the
        // name of the format is kept in the header.
        if (format != "UDRO")
            archive_write_add_filter_gzip(writer.get());
        // With 1 the last block is not padded, so the image ends where the data ends.
        archive_write_set_bytes_in_last_block(writer.get(), 1);
        // Adds each block to the string passed as client data. Returning the full size tells
        // libarchive that everything was taken.
        auto write = [](archive*, void* client, const void* bytes, size_t size) -> la_ssize_t {
            static_cast<std::string*>(client)->append(static_cast<const char*>(bytes), size);
            return static_cast<la_ssize_t>(size);
        };
        if (archive_write_open(writer.get(), &tar, nullptr, write, nullptr) != ARCHIVE_OK)
            throw StandinError(archive_error_string(writer.get()));
        // Names are stored relative to the source folder, so its contents land directly in the
        // mount point when the image is attached.
        for (const auto& item : items)
            addEntry(writer.get(), item, item.lexically_relative(*source).generic_string());
        // Closing writes the end of the archive and whatever is still buffered. It is done here
        // and not left to the deleter, which would lose the error.
        if (archive_write_close(writer.get()) != ARCHIVE_OK)
            throw StandinError(archive_error_string(writer.get()));
    }
    files::writeAtomically(image, std::string(diskImageMagic) + header.dump() + "\n" + tar);
    std::cout << "created: " << fs::absolute(image).string() << "\n";
    return 0;
}

// Succeeds only with a mount point that is empty or can be created. On success the folder holds
// the contents of the image and the marker.
int attach(int argc, char** argv) {
    const Arguments args = parseArguments(argc, argv, 2, {"-mountpoint", "-shadow"});
    const auto mountPoint = args.value("-mountpoint");
    if (!mountPoint || args.operands.size() != 1)
        return fail("attach", "usage: hdiutil attach -mountpoint <folder> <image>");
    const fs::path image = args.operands.front();
    if (!fs::is_regular_file(image))
        return fail("attach", "No such file or directory");
    // Reading the image as a FlatFile separates the content from the trailers, so a signed image
    // attaches like an unsigned one.
    const FlatFile flat = FlatFile::read(image);
    const auto parts = splitDiskImage(flat.content);
    if (!parts)
        return fail("attach", "image not recognized");
    const json::Json header = json::parse(parts->header);
    // This is a view and owns nothing, so parts and flat must stay in place until the extraction
    // is over.
    const std::string_view tar = parts->tar;

    std::error_code ec;
    fs::create_directories(*mountPoint, ec);
    if (!fs::is_directory(*mountPoint))
        return fail("attach", "No such file or directory");
    // An empty folder is required for two reasons: existing files don't get mixed with the
    // volume's, and the cleanup below may delete whatever it finds. A mount point already in use
    // is refused here too, because it holds at least the marker.
    if (!fs::is_empty(*mountPoint))
        return fail("attach", "Resource busy");

    try {
        extractArchive(
            [&] {
                archive* reader = archive_read_new();
                archive_read_support_format_tar(reader);
                archive_read_support_filter_gzip(reader);
                if (archive_read_open_memory(reader, tar.data(), tar.size()) != ARCHIVE_OK) {
                    archive_read_free(reader);
                    throw StandinError("image not recognized");
                }
                return reader;
            },
            *mountPoint, true);
    } catch (...) {
        // The folder was empty before, so everything in it now comes from the failed extraction.
        // The original error is then passed on, and errors of the cleanup itself go to ec.
        for (const auto& entry : fs::directory_iterator(*mountPoint))
            fs::remove_all(entry.path(), ec);
        throw;
    }
    // Written after the extraction, so a failed attach leaves no marker, and before write
    // permission is taken away.
    files::writeAtomically(fs::path(*mountPoint) / markerName, fs::absolute(image).string() + "\n");
    // Read-only, as with -readonly: nothing in the volume can be written.
    std::vector<fs::path> paths;
    // The paths are collected first and changed afterwards, so no permissions change while the
    // tree is being walked. Links are left out because fs::permissions follows them and would
    // change the target, possibly outside the volume. The mount point itself is not in the list
    // and keeps its mode.
    for (const auto& entry : fs::recursive_directory_iterator(*mountPoint))
        if (!entry.is_symlink())
            paths.push_back(entry.path());
    for (const auto& path : paths)
        fs::permissions(path, fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write,
                        fs::perm_options::remove, ec);

    std::cout << "/dev/disk4          \tGUID_partition_scheme          \t\n"
              << "/dev/disk4s1        \tApple_HFS                      \t" << *mountPoint << "\n";
    (void)header;
    return 0;
}

// Empties the mount point and leaves the folder itself in place.
int detach(int argc, char** argv) {
    const Arguments args = parseArguments(argc, argv, 2, {});
    if (args.operands.size() != 1)
        return fail("detach", "usage: hdiutil detach <mount point> [-force]");
    const fs::path mountPoint = args.operands.front();
    // symlink_status makes sure that the marker is a real file in this folder; a link with that
    // name doesn't count.
    if (!fs::is_regular_file(fs::symlink_status(mountPoint / markerName)))
        return fail("detach", "No such file or directory");
    std::error_code ec;
    // Deleting an entry needs write permission on the folder that holds it, and attach took that
    // away. Folders alone need it back, not files. Each one is changed before the walk goes into
    // it, and links to folders are left out so that nothing outside is changed.
    for (const auto& entry : fs::recursive_directory_iterator(mountPoint, ec))
        if (entry.is_directory() && !entry.is_symlink())
            fs::permissions(entry.path(), fs::perms::owner_all, fs::perm_options::add, ec);
    // The marker is kept until everything else is gone. If a removal throws, the folder still
    // counts as attached and detach can be run again.
    for (const auto& entry : fs::directory_iterator(mountPoint))
        if (entry.path().filename() != markerName)
            fs::remove_all(entry.path());
    fs::remove(mountPoint / markerName);
    std::cout << "\"disk4\" ejected.\n";
    return 0;
}

} // namespace

// Picks the command by the first argument. Each command parses its own arguments and returns the
// exit status. Exceptions from any of them end here and are printed with the verb in the same form
// as other failures.
int main(int argc, char** argv) {
    if (argc < 2) {
        std::cerr << "Usage: hdiutil <verb> <options>\n";
        return 1;
    }
    const std::string verb = argv[1];
    // Called ahead of the commands because create and attach both handle file names through
    // libarchive.
    useUtf8Names();
    try {
        if (verb == "create")
            return create(argc, argv);
        if (verb == "attach")
            return attach(argc, argv);
        if (verb == "detach" || verb == "eject")
            return detach(argc, argv);
        std::cerr << "hdiutil: unknown verb " << verb << "\n";
        return 1;
    } catch (const std::exception& e) {
        return fail(verb, e.what());
    }
}
