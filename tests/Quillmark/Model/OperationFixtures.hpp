#pragma once

#include "ModelHarness.hpp"

#include "fakes/ScriptedStageServices.hpp"

#include "Platform/Files/Files.hpp"
#include "ReleaseCore/Records/ReleaseNaming.hpp"
#include "ReleaseCore/Tools/ProcessToolRunner.hpp"

#include <cstdlib>
#include <filesystem>
#include <string>

namespace qm::testing {

/// A Trash of this test process's own: GLib reads HOME and XDG_DATA_HOME once per process, so they are pointed
/// at a private folder before the first move to the Trash, and the user's own Trash is never touched. The model's
/// tests take it as their program starts (PrivateTrash.cpp).
inline const std::filesystem::path& privateTrashHome() {
    static TemporaryFolder* home = [] {
        auto* folder = new TemporaryFolder("qm-model-trash-");
        ::setenv("HOME", folder->path().c_str(), 1);
        ::setenv("XDG_DATA_HOME", (folder->path() / ".local" / "share").c_str(), 1);
        ::setenv("GIO_USE_VFS", "local", 1);
        return folder;
    }();
    return home->path();
}

/// The Trash as `gio trash --list` shows it (original path per line), read on a private session bus.
inline std::string trashListing() {
    auto environment = ProcessToolRunner::processEnvironment();
    environment.erase("GIO_USE_VFS");
    ProcessToolRunner runner(environment);
    return runner
        .runCollectingOutput(
            CommandPlan{"/usr/bin/dbus-run-session", {"--", "gio", "trash", "--list"}, {}, std::nullopt, 60.0})
        .stdoutText();
}

/// An engine over scripted stages for the model, in place of the environment's: every job waits in its
/// preflight until the engine goes, so a started release stays active and runs nothing real.
struct ScriptedEngine {
    explicit ScriptedEngine(ModelHarness& h) {
        for (int i = 0; i < 8; ++i)
            gates.push_back(stages->holdNext(fakes::StageOp::preflight, true));
        h->env.engine = std::make_shared<ReleaseEngine>(*stages, *h->env.store, EngineTiming::standard(), *h.clock);
        h->env.stages = stages;
    }
    std::shared_ptr<fakes::ScriptedStageServices> stages = std::make_shared<fakes::ScriptedStageServices>();
    std::vector<std::shared_ptr<fakes::Gate>> gates;
};

/// A recorded release of the project, staged, in the feed, with its three file names.
inline Release makeRelease(const Project& project, const std::string& version, const std::string& build) {
    Release release;
    release.id = Uuid::random();
    release.projectID = project.id;
    release.version = version;
    release.build = build;
    release.notes = "Fixes.";
    release.completedAt = Timestamp{std::chrono::milliseconds(1746194602000)};
    release.minimumSystemVersion = "13.0";
    release.archiveFilename = ReleaseNaming::versionedFilename(project.name, version, ArchiveFormat::zip);
    release.latestFilename = ReleaseNaming::latestFilename(project.name, ArchiveFormat::zip, std::nullopt);
    release.length = 5;
    release.sha256 = "2cf24dba5fb0a30e26e83b2ac5b9e29e1b161e5c1fa7425e73043362938b9824"; // "hello"
    release.edSignature = "c2lnbmF0dXJl";
    if (const auto location = project.uploadLocation())
        release.enclosureURL = location->enclosureURL(release.archiveFilename).text();
    return release;
}

/// A feed listing one item per build, each with the given enclosure.
inline std::string feedListing(const std::vector<std::string>& builds, const std::string& enclosure = "") {
    std::string text = "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n"
                       "<rss version=\"2.0\" xmlns:sparkle=\"http://www.andymatuschak.org/xml-namespaces/sparkle\">\n"
                       "<channel><title>App</title>\n";
    for (const auto& build : builds)
        text += "<item><title>Version " + build + "</title><sparkle:version>" + build +
                "</sparkle:version><sparkle:shortVersionString>" + build +
                "</sparkle:shortVersionString>"
                "<enclosure url=\"" +
                enclosure +
                "\" length=\"5\" type=\"application/octet-stream\" "
                "sparkle:edSignature=\"c2lnbmF0dXJl\"/></item>\n";
    return text + "</channel></rss>\n";
}

} // namespace qm::testing
