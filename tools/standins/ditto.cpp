// Stand-in for ditto:
//   ditto [-V] <source> <destination>      copies a folder's contents into the destination (made when missing),
//                                          or one file, keeping symbolic links as links and file modes
//   ditto -c -k [--sequesterRsrc] [--keepParent] [--norsrc] [--noextattr] [--noqtn] <source> <zip>
//   ditto -x -k <zip> <destination folder>
// Zips are real zip files written and read through libarchive. Resource forks and extended attributes don't
// exist here, so the options about them are accepted and change nothing.

#include "support/ArchiveExtraction.hpp"
#include "support/ArchiveNames.hpp"
#include "support/CodeSignatureManifest.hpp"

#include "Platform/Zip/Zip.hpp"

#include <archive.h>

#include <iostream>
#include <string>
#include <system_error>
#include <vector>

namespace {

using namespace qm;
namespace fs = std::filesystem;

// Prints the reason and the accepted forms to standard error and returns 1, which main passes on
// as the exit status.
int usage(const std::string& why) {
    std::cerr << "ditto: " << why << "\n"
              << "usage: ditto [ <options> ] src [ ... src ] dst\n"
              << "       ditto -c -k [--keepParent] [--sequesterRsrc] src_directory dst_archive\n"
              << "       ditto -x -k src_archive dst_directory\n";
    return 1;
}

// Copies one item as it is, calling itself for the contents of folders. An existing destination
// folder is merged into: files of the same name are replaced and others stay.
void copyItem(const fs::path& source, const fs::path& destination) {
    // symlink_status looks at the link itself. With status a link would be copied as the file or
    // folder it points to, and a link to a parent folder would make the recursion endless.
    const auto status = fs::symlink_status(source);
    if (fs::is_symlink(status)) {
        std::error_code ec;
        // copy_symlink fails if something already has that name, so the old entry goes first. An
        // error here is ignored because usually nothing is there; if something is still in the
        // way, copy_symlink throws.
        fs::remove(destination, ec);
        fs::copy_symlink(source, destination);
    } else if (fs::is_directory(status)) {
        fs::create_directories(destination);
        fs::permissions(destination, status.permissions());
        for (const auto& entry : fs::directory_iterator(source))
            copyItem(entry.path(), destination / entry.path().filename());
    } else if (fs::is_regular_file(status)) {
        fs::copy_file(source, destination, fs::copy_options::overwrite_existing);
        // Set after the copy so that a file that was already there also takes on the mode of the
        // source.
        fs::permissions(destination, status.permissions());
    } else {
        // Sockets, pipes and devices end the copy with an error, so the result is not silently
        // incomplete.
        throw std::runtime_error(source.string() + ": unsupported file type");
    }
}

int copyTree(const fs::path& source, const fs::path& destination) {
    // The given source itself may be reached through a link; what is inside is copied as it is.
    const auto status = fs::status(source);
    // For a folder the contents are copied and not the folder itself: with A/x, copying A to B
    // gives B/x and not B/A/x.
    if (fs::is_directory(status)) {
        fs::create_directories(destination);
        for (const auto& entry : fs::directory_iterator(source))
            copyItem(entry.path(), destination / entry.path().filename());
    } else if (fs::exists(status)) {
        // A single file goes into the destination under its own name if that is an existing
        // folder. Otherwise the destination is the new file's name.
        fs::path target = fs::is_directory(destination) ? destination / source.filename() : destination;
        // A bare name such as out.txt has an empty parent path, and there is no folder to create
        // for it.
        if (!target.parent_path().empty())
            fs::create_directories(target.parent_path());
        copyItem(source, target);
    } else {
        std::cerr << "ditto: " << source.string() << ": No such file or directory\n";
        return 1;
    }
    return 0;
}

int extract(const fs::path& given, const fs::path& destination) {
    // Made absolute up front, so the name stays right whatever the working directory is when the
    // function below opens the archive.
    const fs::path zip = fs::absolute(given);
    qm::standins::extractArchive(
        [&] {
            archive* reader = archive_read_new();
            archive_read_support_format_zip(reader);
            if (archive_read_open_filename(reader, zip.c_str(), 64 * 1024) != ARCHIVE_OK) {
                // The text belongs to the reader, so it is copied into a string before the reader
                // is freed. It may also be null, hence the fallback.
                std::string why = archive_error_string(reader) ? archive_error_string(reader) : "unreadable";
                archive_read_free(reader);
                throw qm::standins::StandinError(zip.string() + ": " + why);
            }
            // From here on the reader belongs to extractArchive. On the failing path above it has
            // not been handed over, so it is freed there.
            return reader;
        },
        destination);
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    qm::standins::useUtf8Names();
    bool create = false, extractMode = false, zipFormat = false, keepParent = false;
    std::vector<fs::path> operands;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "-c")
            create = true;
        else if (a == "-x")
            extractMode = true;
        else if (a == "-k")
            zipFormat = true;
        else if (a == "-ck" || a == "-kc")
            create = zipFormat = true;
        else if (a == "-xk" || a == "-kx")
            extractMode = zipFormat = true;
        else if (a == "--keepParent")
            keepParent = true;
        else if (a == "--sequesterRsrc" || a == "--norsrc" || a == "--rsrc" || a == "--noextattr" || a == "--extattr" ||
                 a == "--noqtn" || a == "--qtn" || a == "--noacl" || a == "--acl" || a == "-V" || a == "-v")
            continue;
        else if (!a.empty() && a[0] == '-')
            return usage("unknown option " + a);
        else
            operands.emplace_back(a);
    }
    // Checked before any work starts, and for all three modes, since each takes one source and one
    // destination.
    if (operands.size() != 2)
        return usage("expected a source and a destination");
    try {
        if (create || extractMode) {
            if (!zipFormat)
                return usage("only zip archives (-k) are supported");
            if (create && extractMode)
                return usage("-c and -x can't be combined");
            if (extractMode)
                return extract(operands[0], operands[1]);
            // Making the path absolute and normal gives even "." a real name to use as the top
            // folder in the zip.
            const fs::path source = fs::absolute(operands[0]).lexically_normal();
            std::string top = source.filename().string();
            // A trailing slash leaves the file name empty. For /work/Example.app/ the parent path
            // is /work/Example.app, whose file name, Example.app, is the one wanted.
            if (top.empty())
                top = source.parent_path().filename().string();
            if (!keepParent)
                return usage("archives without --keepParent are not supported");
            zip::keepCompressorMemory();
            zip::create(source, operands[1], top);
            return 0;
        }
        // Reached when neither -c nor -x was given: a plain copy from the first operand to the
        // second.
        return copyTree(operands[0], operands[1]);
    } catch (const std::exception& e) {
        std::cerr << "ditto: " << e.what() << "\n";
        return 1;
    }
}
