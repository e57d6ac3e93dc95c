// A whole inspection of a project folder: the project file, the app's Info.plist and entitlements and the
// Package.resolved pins, with xcodebuild's listing and build settings scripted. git and actool fail, so nothing
// runs. The build settings are kept to paths inside the folder (xcodebuild names the project's own folder, and
// walking anything else is not what is being fuzzed here).
// Fields: project.pbxproj, the -list output, the -showBuildSettings output, App/Info.plist,
// App/App.entitlements, Package.resolved.
#include "FuzzInput.hpp"
#include "Platform/Core/Error.hpp"
#include "Platform/Json/Json.hpp"
#include "ProjectIntegration/ProjectInspector.hpp"
#include "fakes/ScriptedToolRunner.hpp"

#include <filesystem>
#include <fstream>
#include <unistd.h>

namespace fs = std::filesystem;
using qm::json::Json;

namespace {

void write(const fs::path& file, const std::string& text) {
    fs::create_directories(file.parent_path());
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out.write(text.data(), static_cast<std::streamsize>(text.size()));
}

/// The build settings with every path setting pointed inside the folder.
std::string confined(const std::string& output, const fs::path& root) {
    Json json = Json::parse(qm::ProjectInspector::jsonPayload(output), nullptr, false);
    if (json.is_discarded() || !json.is_array())
        return output;
    for (auto& entry : json) {
        if (!entry.is_object())
            continue;
        auto settings = entry.find("buildSettings");
        if (settings == entry.end() || !settings->is_object())
            continue;
        (*settings)["SRCROOT"] = root.string();
        (*settings)["PROJECT_FILE_PATH"] = (root / "App.xcodeproj").string();
        for (const char* key : {"INFOPLIST_FILE", "CODE_SIGN_ENTITLEMENTS"}) {
            auto path = settings->find(key);
            if (path != settings->end() && path->is_string()) {
                const auto text = path->get<std::string>();
                if (text.starts_with("/") || text.find("..") != std::string::npos)
                    settings->erase(path);
            }
        }
    }
    return json.dump();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    auto parts = qm::fuzz::fields(qm::fuzz::text(data, size));
    parts.resize(6);
    static const fs::path base = fs::temp_directory_path() / ("qm-fuzz-folder-" + std::to_string(::getpid()));
    const fs::path root = base / "App";
    fs::remove_all(root);
    const fs::path container = root / "App.xcodeproj";
    write(container / "project.pbxproj", parts[0]);
    write(root / "App" / "Info.plist", parts[3]);
    write(root / "App" / "App.entitlements", parts[4]);
    write(container / "project.xcworkspace" / "xcshareddata" / "swiftpm" / "Package.resolved", parts[5]);
    const std::string settings = confined(parts[2], root);

    qm::fakes::ScriptedToolRunner runner;
    runner.respond([&](const qm::CommandPlan& plan) {
        if (plan.arguments.size() > 1 && plan.arguments[0] == "xcodebuild")
            return qm::fakes::ScriptedToolRunner::output(0, plan.arguments[1] == "-list" ? parts[1] : settings);
        return qm::fakes::ScriptedToolRunner::output(1, "", "error: not run here");
    });
    qm::ProjectInspector inspector(runner, std::nullopt, std::nullopt, qm::ToolPaths("/nonexistent"));
    inspector.withIconCacheFolder(base / "cache");
    try {
        const auto inspection = inspector.inspect(container, std::nullopt, "Release");
        if (inspection.app && inspection.candidates.empty())
            __builtin_trap();
    } catch (const qm::InspectionError&) {
    }
    (void)qm::ProjectInspector::sparkleVersion(container, container);
    fs::remove_all(root);
    return 0;
}
