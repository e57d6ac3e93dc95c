// The questions asked of a parsed project.pbxproj: targets, packages, configurations, build phases and the
// group-chain walk of every object, on hand-edited files with cycles, missing objects and attributes of the
// wrong type. Every question must answer, never throw, crash or hang.
#include "FuzzInput.hpp"
#include "Platform/Core/Error.hpp"
#include "ProjectIntegration/PBXProj.hpp"
#include "ProjectIntegration/ProjectInspector.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::optional<qm::PBXProj> parsed;
    try {
        parsed = qm::PBXProj::parse(std::string(qm::fuzz::text(data, size)));
    } catch (const qm::PBXProjError&) {
        return 0;
    }
    const qm::PBXProj& project = *parsed;
    (void)project.rootObject();
    (void)project.objectVersion();
    (void)project.mainGroupID();
    (void)project.usesSynchronizedGroups();
    (void)project.remotePackages();
    (void)project.projectBuildConfigurations();
    (void)project.fileReferences(".framework");
    (void)project.appTargets();
    const auto parents = project.groupParents();
    const std::filesystem::path base("/base");
    for (const auto& entry : project.objects().entries)
        (void)project.fileURL(entry.key, base, &parents);
    if (!project.objects().entries.empty())
        (void)project.fileURL(project.objects().entries.front().key, base);

    qm::AppTargetInfo app;
    app.sourceRoot = "/nonexistent/source";
    app.projectFilePath = "/nonexistent/source/P.xcodeproj";
    for (const auto& target : project.targets()) {
        if (project.target(target.name)->id.empty())
            __builtin_trap();
        (void)project.productDependencies(target);
        for (const auto& configuration : project.buildConfigurations(target))
            for (const auto& setting : configuration.buildSettings.entries)
                (void)configuration.stringSetting(setting.key);
        if (const auto phase = project.buildPhaseID(target, "PBXSourcesBuildPhase")) {
            (void)project.buildPhaseFiles(*phase);
            (void)project.sourceFileReferenceIDs(*phase);
        }
        (void)qm::ProjectInspector::sourceLocation(project, target, app.sourceRoot);
        (void)qm::ProjectInspector::sparklePresence(project, target, app, "/nonexistent/source/P.xcodeproj");
    }
    return 0;
}
