// A target's build settings worked out the way Xcode does (the stand-in xcodebuild answers with them): the
// project file's levels, its base .xcconfig files with their #include files, and every reference substituted;
// and the version writer's plan over the same files, which follows the same #include files to the file that
// defines a setting. Fields: project.pbxproj, Configuration/Base.xcconfig (also Base.xcconfig beside the
// project), the Configuration/Shared.xcconfig it may include, and a value to expand against the result.
#include "FuzzInput.hpp"
#include "Platform/Core/Error.hpp"
#include "ProjectIntegration/BuildSettingsResolver.hpp"
#include "ProjectIntegration/VersionWriter.hpp"

#include <filesystem>
#include <fstream>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

void write(const fs::path& file, const std::string& text) {
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out.write(text.data(), static_cast<std::streamsize>(text.size()));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    auto parts = qm::fuzz::fields(qm::fuzz::text(data, size));
    parts.resize(4);
    static const fs::path root = [] {
        const auto folder = fs::temp_directory_path() / ("qm-fuzz-settings-" + std::to_string(::getpid()));
        fs::create_directories(folder / "Configuration");
        return folder;
    }();
    write(root / "Configuration" / "Base.xcconfig", parts[1]);
    write(root / "Base.xcconfig", parts[1]);
    write(root / "Configuration" / "Shared.xcconfig", parts[2]);

    const auto fromFile = qm::BuildSettingsResolver::readXcconfig(root / "Configuration" / "Base.xcconfig", "Release");
    (void)qm::BuildSettingsResolver::expand(parts[3], fromFile);

    std::optional<qm::PBXProj> project;
    try {
        project = qm::PBXProj::parse(parts[0]);
    } catch (const qm::PBXProjError&) {
        return 0;
    }
    const qm::BuildSettingsResolver::Context context{
        root / "P.xcodeproj", "Release", std::nullopt, {{"EXTRA", parts[3]}}, {{"HOME", "/home/user"}}};
    fs::create_directories(root / "P.xcodeproj");
    write(root / "P.xcodeproj" / "project.pbxproj", parts[0]);
    for (const auto& target : project->targets()) {
        const auto settings = qm::BuildSettingsResolver::resolve(*project, target, context);
        (void)qm::BuildSettingsResolver::expand(parts[3], settings);
        try {
            (void)qm::VersionWriter::plan(root / "P.xcodeproj", target.name, "1.2", "6");
        } catch (const qm::Error&) {
        }
    }
    return 0;
}
