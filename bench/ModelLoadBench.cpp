// The app model's load on a generated data folder: `generate` writes the apps and their releases, `load` builds the
// model over the folder (simulated services, so nothing leaves the machine) and runs load() to its end and every
// history read. Run by bench/model-load.sh against jq reading the same files.
#include "BenchSupport.hpp"
#include "Persistence/StoreJson.hpp"
#include "Platform/Concurrency/MainQueue.hpp"
#include "Platform/Concurrency/Task.hpp"
#include "Platform/Keychain/InMemoryKeychain.hpp"
#include "Platform/Notifications/RecordingNotificationCenter.hpp"
#include "Quillmark/Model/AppModel.hpp"
#include "ReleaseCore/Tools/ProcessToolRunner.hpp"

#include <cstdio>
#include <fstream>
#include <iostream>
#include <string>
#include <tuple>
#include <vector>

using namespace qm;

namespace {

class SilentAlerts final : public ErrorAlertPresenter {
public:
    void present(const ErrorAlert& alert) override { std::cerr << "alert: " << alert.informativeText << "\n"; }
};

/// Written plainly (no fsync per file): the generator only makes input.
void write(const std::filesystem::path& file, const std::string& text) {
    std::filesystem::create_directories(file.parent_path());
    std::ofstream(file, std::ios::binary) << text;
}

int generate(const std::filesystem::path& data, int apps, int releases) {
    for (int a = 0; a < apps; ++a) {
        Project project = Project::make(Uuid::random(), "App " + std::to_string(a),
                                        "/nowhere/App" + std::to_string(a) + "/App.xcodeproj", ContainerKind::project,
                                        "App", "Release", "App", "com.example.app" + std::to_string(a), std::nullopt,
                                        SigningSetup{}, ArchiveFormat::zip, Readiness::ready(), Timestamp{});
        project.appIconPath = "/nowhere/AppIcon.icns";
        const auto folder = data / "projects" / project.id.text();
        write(folder / "project.json", StoreJson::text(json::encode(project)));
        for (int i = 1; i <= releases; ++i) {
            const Release release = bench::sampleRelease(project.id, i, "App");
            write(folder / "releases" / release.build / "release.json", StoreJson::text(json::encode(release)));
        }
    }
    return 0;
}

int load(const std::filesystem::path& home) {
    auto environment = ProcessToolRunner::processEnvironment();
    environment["HOME"] = home.string();
    environment["XDG_DATA_HOME"] = (home / "data").string();
    environment["XDG_CACHE_HOME"] = (home / "cache").string();
    environment["XDG_CONFIG_HOME"] = (home / "config").string();
    environment["XDG_STATE_HOME"] = (home / "state").string();
    AppEnvironment::SimulationOptions options;
    options.paths = Paths::fromEnvironment(environment);
    options.toolEnvironment = environment;
    options.keychain = std::make_shared<InMemoryKeychain>();
    options.notifications = std::make_shared<RecordingNotificationCenter>();
    ManualMainQueue queue;
    SilentAlerts alerts;
    AppModel model(AppEnvironment::simulated(std::move(options)), queue, alerts);
    bool done = false;
    std::ignore = spawn<void>(queue, model.load(), [&](TaskOutcome<void>) { done = true; });
    // To every history read: load() itself ends with the selected app's, the others read after it.
    queue.runUntil([&] { return done && model.unreadHistories.get().empty(); });
    std::size_t releases = 0;
    model.histories.read([&](const auto& all) {
        for (const auto& [id, history] : all)
            releases += history.releases.size();
    });
    std::printf("%zu apps, %zu releases\n", model.projects.get().size(), releases);
    return model.isLoaded.get() && !model.loadError.get() ? 0 : 1;
}

} // namespace

int main(int argc, char** argv) {
    const std::vector<std::string> a(argv + 1, argv + argc);
    try {
        if (a.size() == 4 && a[0] == "generate")
            return generate(a[1], std::stoi(a[2]), std::stoi(a[3]));
        if (a.size() == 2 && a[0] == "load")
            return load(a[1]);
    } catch (const std::exception& e) {
        std::cerr << "qm-model-load: " << e.what() << "\n";
        return 1;
    }
    std::cerr << "usage: qm-model-load generate <data folder> <apps> <releases per app>\n"
                 "       qm-model-load load <home folder>\n";
    return 2;
}
