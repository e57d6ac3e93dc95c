/*
 * Builds argument lists for ditto, hdiutil and codesign and runs them in order, turning an app
 * folder into a zip or a signed disk image, or mounting an image for a while. The plan methods
 * only put together a command and its time limit and leave the disk alone. runChecked turns a
 * failed run into a PackagingError, which ends the sequence it belongs to. Zips and images are
 * made after the old output is deleted and the folders exist, in that order.
 */
#include "Packaging/Packager.hpp"

#include "Packaging/PackagingError.hpp"
#include "Platform/Files/Files.hpp"
#include "Platform/Text/Sentence.hpp"

#include <system_error>

namespace qm {
namespace {

namespace fs = std::filesystem;

// remove_all doesn't count a missing path as an error, so this can run before a first build too.
// Other failures are dropped and show up, if at all, in the step that uses the path next.
void removeQuietly(const fs::path& path) {
    std::error_code ec;
    fs::remove_all(path, ec);
}

void createFolder(const fs::path& folder) {
    std::error_code ec;
    fs::create_directories(folder, ec);
    // A folder that already exists sets no error.
    if (ec)
        throw FileError(text::sentence("Couldn't create the folder “{}”: ", folder.string()) + ec.message() + ".");
}

CommandPlan plan(std::string executable, std::vector<std::string> arguments, double timeout) {
    return CommandPlan{std::move(executable), std::move(arguments), {}, std::nullopt, timeout};
}

} // namespace

CommandPlan Packager::zipPlan(const fs::path& app, const fs::path& zip) const {
    // Without --keepParent the zip would hold the app's contents at its top instead of the app
    // folder.
    return plan(paths_.ditto(), {"-c", "-k", "--sequesterRsrc", "--keepParent", app.string(), zip.string()},
                zipTimeout);
}

CommandPlan Packager::stagingCopyPlan(const fs::path& app, const fs::path& stagingFolder) const {
    // ditto copies the contents of a source folder into the target, so the target has to name the
    // app again: Foo.app staged in /tmp/s goes to /tmp/s/Foo.app. The app path must not end in a
    // slash, because filename() is empty then.
    return plan(paths_.ditto(), {app.string(), (stagingFolder / app.filename()).string()}, copyTimeout);
}

CommandPlan Packager::imagePlan(const std::string& volumeName, const fs::path& stagingFolder,
                                const fs::path& image) const {
    return plan(paths_.hdiutil(),
                {"create", "-volname", volumeName, "-srcfolder", stagingFolder.string(), "-ov", "-format", "UDZO",
                 image.string()},
                imageTimeout);
}

CommandPlan Packager::signPlan(const std::string& identity, bool timestamp, const fs::path& image) const {
    std::vector<std::string> arguments{"--force", "--sign", identity};
    if (timestamp)
        arguments.emplace_back("--timestamp");
    arguments.push_back(image.string());
    return plan(paths_.codesign(), std::move(arguments), signTimeout);
}

CommandPlan Packager::attachPlan(const fs::path& image, const fs::path& mountPoint) const {
    return plan(paths_.hdiutil(),
                {"attach", "-readonly", "-nobrowse", "-noautoopen", "-mountpoint", mountPoint.string(), image.string()},
                attachTimeout);
}

CommandPlan Packager::detachPlan(const fs::path& mountPoint) const {
    // -force detaches even while a process still has files open on the volume.
    return plan(paths_.hdiutil(), {"detach", mountPoint.string(), "-force"}, detachTimeout);
}

void Packager::runChecked(const CommandPlan& plan, const std::string& tool, std::stop_token stop) const {
    ToolOutput output = runner_.runCollectingOutput(plan, std::move(stop));
    if (!output.succeeded())
        throw PackagingError(tool, output.combinedText());
}

void Packager::makeZip(const fs::path& app, const fs::path& zip, std::stop_token stop) const {
    removeQuietly(zip);
    createFolder(zip.parent_path());
    runChecked(zipPlan(app, zip), "ditto", std::move(stop));
}

void Packager::makeDiskImage(const fs::path& app, const std::string& volumeName, const fs::path& image,
                             const fs::path& stagingFolder, const std::string& identity, bool timestamp,
                             std::stop_token stop) const {
    removeQuietly(stagingFolder);
    removeQuietly(image);
    createFolder(stagingFolder);
    createFolder(image.parent_path());
    // The token is copied here, not moved, because the image and signing runs below need it too.
    runChecked(stagingCopyPlan(app, stagingFolder), "ditto", stop);
    std::error_code ec;
    // The target is absolute, so the link leads to the Applications folder of whichever Mac opens
    // the image. A link left from before would make this call fail, which is one reason the
    // staging folder is emptied first.
    fs::create_symlink("/Applications", stagingFolder / "Applications", ec);
    if (ec)
        throw FileError("Couldn't make the Applications link in “" + stagingFolder.string() + "”: " + ec.message() +
                        ".");
    runChecked(imagePlan(volumeName, stagingFolder, image), "hdiutil", stop);
    removeQuietly(stagingFolder);
    // When signing fails, the unsigned image stays at its path and the staging folder is already
    // gone.
    runChecked(signPlan(identity, timestamp, image), "codesign", stop);
}

void Packager::attach(const fs::path& image, const fs::path& mountPoint, std::stop_token stop) const {
    // Something at the mount point is what an earlier run left there when it stopped between attach and detach:
    // detached (and what a detach leaves cleared) first, so a repeated run starts clean instead of finding the
    // mount point busy.
    std::error_code ec;
    // On an error is_empty returns false, so a folder that can't be read counts as occupied and is
    // detached as well.
    if (fs::is_directory(mountPoint, ec) && !fs::is_empty(mountPoint, ec)) {
        detach(mountPoint);
        removeQuietly(mountPoint);
    }
    createFolder(mountPoint);
    // If this throws, withMountedImage never builds its DetachOnExit, so no detach follows.
    runChecked(attachPlan(image, mountPoint), "hdiutil attach", std::move(stop));
}

// DetachOnExit calls this from its destructor, possibly while another exception is under way,
// where an escaping exception would end the program. The result of the run isn't looked at either.
void Packager::detach(const fs::path& mountPoint) const noexcept {
    try {
        runner_.runCollectingOutput(detachPlan(mountPoint));
    } catch (...) {
        // A detach problem must not hide the body's result or error.
    }
}

} // namespace qm
