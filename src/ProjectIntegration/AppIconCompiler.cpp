/*
 * Gets an app's icon as an .icns file, either compiled from a project's icon source or taken from
 * a built bundle. findIconSource() yields the kind of path that compile() hands to actool. The two
 * finders are static and report a missing icon as none, while compile() throws. Each compile runs
 * in a fresh folder that is removed at the end, so the finished icon is first moved out of it.
 */
#include "ProjectIntegration/AppIconCompiler.hpp"

#include "Platform/Files/Files.hpp"
#include "Platform/Plist/PlistReader.hpp"
#include "Platform/Plist/PlistSerialization.hpp"
#include "Platform/Text/Sentence.hpp"
#include "Platform/Uuid/Uuid.hpp"
#include "ProjectIntegration/FolderWalk.hpp"

#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <set>

namespace qm {
namespace fs = std::filesystem;

namespace {

bool isSkipped(const std::string& name) {
    static const std::set<std::string> skip{"build", "DerivedData", ".build", "Pods", "Carthage", "node_modules"};
    return skip.contains(name);
}

/// A new folder of our own: mkdir fails when anything is already there, so nobody can plant it beforehand.
fs::path makeWorkingFolder(const fs::path& parent) {
    // Comes first because mkdir makes only the last folder of a path.
    files::createPrivateFolder(parent);
    const fs::path folder = parent / ("Quillmark-icon-" + Uuid::random().text());
    if (::mkdir(folder.c_str(), files::privateFolderMode) != 0)
        throw FileError(text::sentence("The folder \"{}\" couldn't be made: ", folder.filename().string()) +
                        std::strerror(errno));
    return folder;
}

} // namespace

// The runner is kept as a pointer and not owned, so it must outlive this object.
AppIconCompiler::AppIconCompiler(ToolRunning& runner, ToolPaths paths, fs::path cacheFolder)
    : runner_(&runner), paths_(std::move(paths)), cacheFolder_(std::move(cacheFolder)) {}

std::optional<fs::path> AppIconCompiler::findIconSource(const fs::path& folder, const std::string& iconName) {
    std::optional<fs::path> candidate;
    std::optional<fs::path> document;
    FolderWalk::walk(folder, [&](const FolderWalk::Entry& entry) {
        const std::string name = entry.path.filename().string();
        if (isSkipped(name) || name.ends_with(".xcodeproj") || name.ends_with(".xcworkspace"))
            return FolderWalk::Step::skipDescendants;
        if (name == iconName + ".icon") {
            document = entry.path;
            return FolderWalk::Step::stop;
        }
        auto step = name.ends_with(".icon") ? FolderWalk::Step::skipDescendants : FolderWalk::Step::descend;
        if (name == iconName + ".appiconset") {
            // The catalog is kept, not the set inside it: App/Assets.xcassets/AppIcon.appiconset
            // gives App/Assets.xcassets. The walk goes on afterwards, since an .icon document met
            // later still wins.
            if (!candidate && entry.path.parent_path().extension() == ".xcassets")
                candidate = entry.path.parent_path();
            step = FolderWalk::Step::skipDescendants;
        }
        return step;
    });
    return document ? document : candidate;
}

fs::path AppIconCompiler::compile(const fs::path& source, const std::string& iconName,
                                  const std::optional<std::string>& minimumDeploymentTarget,
                                  const std::map<std::string, std::string>& environment, std::stop_token stop) const {
    const fs::path icons = cacheFolder_ / "Icons";
    const fs::path work = makeWorkingFolder(icons);
    // Runs on every way out, thrown errors included. The error code keeps a failed removal from
    // throwing out of the destructor.
    struct Cleanup {
        fs::path folder;
        ~Cleanup() {
            std::error_code ec;
            fs::remove_all(folder, ec);
        }
    } cleanup{work};

    CommandPlan plan;
    plan.executable = paths_.xcrun();
    plan.arguments = {"actool",
                      source.string(),
                      "--compile",
                      work.string(),
                      "--platform",
                      "macosx",
                      "--minimum-deployment-target",
                      minimumDeploymentTarget.value_or("14.0"),
                      "--app-icon",
                      iconName,
                      "--output-partial-info-plist",
                      (work / "partial.plist").string(),
                      "--output-format",
                      "human-readable-text",
                      "--errors"};
    plan.environment = environment;
    plan.timeout = 90;
    const ToolOutput output = runner_->runCollectingOutput(plan, std::move(stop));
    const fs::path produced = work / (iconName + ".icns");
    std::error_code ec;
    // Success alone isn't enough: a run that ends well without leaving the .icns falls through to
    // the error below.
    if (output.succeeded() && fs::exists(produced, ec)) {
        // The working folder goes away; the icon moves beside it under a name of its own.
        const fs::path kept = icons / (work.filename().string() + ".icns");
        // Has to happen before the cleanup removes the folder. The random working name carried
        // into the file name keeps compiles from replacing each other's icons.
        fs::rename(produced, kept, ec);
        if (ec)
            throw FileError("The compiled icon couldn't be kept: " + ec.message());
        return kept;
    }
    std::string text = output.stdoutText() + output.stderrText();
    // The last 600 characters (code points), never cutting one in two.
    std::size_t start = text.size(), count = 0;
    // Steps back byte by byte but counts only bytes that start a UTF-8 character: of the pair C3
    // A9, A9 is passed over and C3 counts. Shorter output is kept whole.
    while (start > 0 && count < 600) {
        --start;
        if ((static_cast<unsigned char>(text[start]) & 0xC0) != 0x80)
            ++count;
    }
    throw AppIconError::notCompiled(text.substr(start));
}

std::optional<fs::path> AppIconCompiler::builtAppIconURL(const fs::path& app) {
    const auto bytes = files::readIfPresent(app / "Contents/Info.plist");
    if (!bytes)
        return std::nullopt;
    PlistValue info;
    try {
        info = PlistSerialization::read(*bytes);
    } catch (const PlistError&) {
        // An Info.plist that can't be parsed is treated like an app without an icon.
        return std::nullopt;
    }
    const PlistValue* file = info.find("CFBundleIconFile");
    if (file == nullptr || file->string() == nullptr || file->string()->empty())
        return std::nullopt;
    std::string name = *file->string();
    // The key may leave the extension out: both AppIcon and AppIcon.icns lead to AppIcon.icns.
    if (!name.ends_with(".icns"))
        name += ".icns";
    const fs::path icon = app / "Contents/Resources" / name;
    std::error_code ec;
    if (!fs::exists(icon, ec))
        return std::nullopt;
    return icon;
}

} // namespace qm
