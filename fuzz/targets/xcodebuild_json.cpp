// What `xcodebuild -list -json` and `xcodebuild -showBuildSettings -json` print, read by the project inspector:
// the scheme listing, one scheme's app target, and the app targets and scheme choices of every listed scheme.
// Fields: the listing, the build settings, the standard error of both, then one byte whose bits fail each run.
#include "FuzzInput.hpp"
#include "ProjectIntegration/ProjectInspector.hpp"
#include "fakes/ScriptedToolRunner.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    auto parts = qm::fuzz::fields(qm::fuzz::text(data, size));
    parts.resize(4);
    const unsigned failures = parts[3].empty() ? 0 : static_cast<unsigned char>(parts[3][0]);
    qm::fakes::ScriptedToolRunner runner;
    runner.respond([&](const qm::CommandPlan& plan) {
        const std::size_t which = plan.arguments.at(1) == "-list" ? 0 : 1;
        const bool fails = (failures >> which & 1u) != 0;
        return qm::fakes::ScriptedToolRunner::output(fails ? 65 : 0, parts[which], parts[2]);
    });
    const qm::ProjectInspector inspector(runner, std::nullopt, std::nullopt, qm::ToolPaths("/nonexistent"));
    const std::filesystem::path container =
        (failures & 4u) != 0 ? "/nonexistent/W.xcworkspace" : "/nonexistent/P.xcodeproj";
    (void)qm::ProjectInspector::jsonPayload(parts[0]);
    try {
        (void)inspector.listSchemes(container);
    } catch (const qm::InspectionError&) {
    }
    try {
        if (const auto app = inspector.showBuildSettings(container, "App", "Release")) {
            if (app->scheme != "App" || app->settings.empty())
                __builtin_trap();
            (void)qm::ProjectInspector::sandboxInspection(*app, {});
        }
    } catch (const qm::InspectionError&) {
    }
    try {
        const auto targets = inspector.appTargets(container);
        // One target per bundle identifier.
        for (std::size_t i = 0; i < targets.size(); ++i)
            for (std::size_t j = i + 1; j < targets.size(); ++j)
                if (targets[i].bundleIdentifier == targets[j].bundleIdentifier)
                    __builtin_trap();
        (void)inspector.schemeChoices(container, "/nonexistent/P.xcodeproj", "com.example.App");
    } catch (const qm::InspectionError&) {
    }
    return 0;
}
