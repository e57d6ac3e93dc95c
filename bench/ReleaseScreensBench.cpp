// The release screens on an app with many releases (10,000 by default): opening the history sheet, one re-render
// of it after a filter segment is picked, and the home screen's re-render after a model change, both one that
// doesn't concern it (another app's job) and one that does (a release of its own). Each is timed on one thread the
// way the main queue runs it, and printed as the median and the 95th percentile beside the 60-frames-a-second
// budget (16.7 ms) and their ratio; the rebuild counts show that a re-render whose inputs didn't change rebuilds
// nothing. Run by hand: qm-screens-bench [releases] [runs].
#include "BenchSupport.hpp"
#include "Platform/Concurrency/Clock.hpp"
#include "Platform/Concurrency/MainQueue.hpp"
#include "Platform/Files/Files.hpp"
#include "Platform/Keychain/InMemoryKeychain.hpp"
#include "Platform/Notifications/RecordingNotificationCenter.hpp"
#include "Quillmark/Model/AppModel.hpp"
#include "Quillmark/UI/Screens/HistoryController.hpp"
#include "Quillmark/UI/Screens/HomeViewController.hpp"
#include "ReleaseCore/Tools/ProcessToolRunner.hpp"
#include "fakes/ManualScheduler.hpp"
#include "fakes/RecordingCoordinator.hpp"
#include "fakes/RecordingDialogService.hpp"
#include "fakes/RecordingWorkspace.hpp"

#include <QAbstractButton>
#include <QApplication>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <iostream>

using namespace qm;

namespace {

// Alerts go to standard error, which keeps them out of the results table on standard output and
// leaves no dialog waiting for an answer.
class SilentAlerts final : public ErrorAlertPresenter {
public:
    void present(const ErrorAlert& alert) override { std::cerr << "alert: " << alert.informativeText << "\n"; }
};

// Both in milliseconds, taken from the timed runs only.
struct Measured {
    double median = 0;
    double p95 = 0;
};

/// Times `step` (after `prepare`, which isn't timed) `runs` times after three untimed warm-up runs.
Measured measure(int runs, const std::function<void()>& prepare, const std::function<void()>& step) {
    std::vector<double> times;
    // Negative rounds are the warm-up: they run `prepare` and `step` in full and only their times
    // are dropped. Whatever the two change therefore advances runs + 3 times, 33 for 30 runs.
    for (int i = -3; i < runs; ++i) {
        prepare();
        const auto start = std::chrono::steady_clock::now();
        step();
        const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
        if (i >= 0)
            times.push_back(ms);
    }
    std::sort(times.begin(), times.end());
    // With 30 runs these are sorted entries 15 and 28 (30 * 95 / 100), counted from 0; with 5 runs
    // they are entries 2 and 4, so the 95th percentile is then the slowest run. `runs` must be at
    // least 1, or there is no entry to read.
    return {times[times.size() / 2], times[std::min(times.size() - 1, times.size() * 95 / 100)]};
}

void report(const char* what, const Measured& m) {
    constexpr double budget = 1000.0 / 60.0;
    // The ratio uses the median, so a value below 1 means a typical run fits in one frame: 8.333
    // ms gives 0.500. The widths match the header line printed in main.
    std::printf("%-52s %10.3f %10.3f %10.2f %8.3f\n", what, m.median, m.p95, budget, m.median / budget);
}

} // namespace

int main(int argc, char** argv) {
    // Has to be set before the QApplication is made, because Qt picks its platform plugin then;
    // offscreen needs no display.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    return bench::runMain("qm-screens-bench", argc, argv, [](const std::vector<std::string>& args) {
        // Zero and negative counts are raised to the minimum; text that isn't a number makes
        // std::stoi throw, which runMain prints before exiting 1.
        const int releases = args.size() > 0 ? std::max(1, std::stoi(args[0])) : 10'000;
        const int runs = args.size() > 1 ? std::max(5, std::stoi(args[1])) : 30;

        TemporaryFolder home("qm-screens-bench-");
        auto environment = ProcessToolRunner::processEnvironment();
        // The home and XDG folders all point into the temporary folder, so whatever follows these
        // variables stays out of the user's own data.
        environment["HOME"] = home.path().string();
        environment["XDG_DATA_HOME"] = (home.path() / "data").string();
        environment["XDG_CACHE_HOME"] = (home.path() / "cache").string();
        environment["XDG_CONFIG_HOME"] = (home.path() / "config").string();
        environment["XDG_STATE_HOME"] = (home.path() / "state").string();
        // One clock is shared by the environment, the screen context and the scheduler, so they
        // agree on the time.
        auto clock = std::make_shared<ManualClock>();
        AppEnvironment::SimulationOptions options;
        options.paths = Paths::fromEnvironment(environment);
        options.toolEnvironment = environment;
        options.clock = clock;
        options.keychain = std::make_shared<InMemoryKeychain>();
        options.notifications = std::make_shared<RecordingNotificationCenter>();
        // Queued work runs when the benchmark drains the queue, which lets a step time exactly
        // that work. Declared before the model and the screens, so it outlives them.
        ManualMainQueue queue;
        SilentAlerts alerts;
        AppModel model(AppEnvironment::simulated(std::move(options)), queue, alerts);

        // One app with tracks and `releases` releases, newest build first as the store gives them, and a second
        // app whose job changes while the first app's screens are shown.
        const auto container = home.path() / "Atlas" / "Atlas.xcodeproj";
        std::filesystem::create_directories(container);
        Project project = Project::make(Uuid::random(), "Atlas", container.string(), ContainerKind::project, "Atlas",
                                        "Release", "Atlas", "com.example.atlas", std::nullopt, SigningSetup{},
                                        ArchiveFormat::zip, Readiness::ready(), Timestamp{});
        project.uploadFolder = "https://updates.example.com/atlas/";
        Track beta;
        beta.id = Uuid::random();
        beta.name = "Beta";
        beta.destination = TrackDestination::channel("beta");
        project.tracks = std::vector<Track>{beta};
        // A copy with its own id, since jobs and histories are filed by project id.
        Project other = project;
        other.id = Uuid::random();
        other.name = "Other";
        FeedHistory history;
        for (int i = releases; i >= 1; --i) {
            Release release = bench::sampleRelease(project.id, i, "Atlas");
            release.uploadStatus = UploadStatus::verifiedLive;
            // Every tenth build goes to the beta track, 1,000 of the default 10,000; with fewer
            // than ten releases none does.
            if (i % 10 == 0)
                release.setTrack(beta);
            history.releases.push_back(std::move(release));
        }
        // The state is put into the model directly, without load(), so reading the store plays no
        // part in the times.
        model.projects = std::vector<Project>{project, other};
        model.histories.mutate([&](auto& all) { all[project.id] = history; });

        fakes::RecordingCoordinator coordinator;
        fakes::RecordingDialogService dialogs;
        fakes::RecordingWorkspace workspace;
        fakes::ManualScheduler scheduler(*clock);
        const ScreenContext context{model, coordinator, dialogs, workspace, queue, *clock, scheduler};

        ReleaseJob job(Uuid::random(), other.id, "2.0", "20", "", NotesFormat::plainText, std::nullopt,
                       ArchiveFormat::zip, true, Timestamp{});
        int tick = 0;
        const auto otherJobChanges = [&] {
            // The tick grows with each call, so the stored job differs from the last one every
            // time. The first call adds the job, and later ones replace it under the same id.
            job.updatedAt = Timestamp{} + std::chrono::milliseconds(++tick);
            model.jobs.mutate([&](auto& all) { all[job.id] = job; });
        };

        std::printf("%d releases, %d runs each\n", releases, runs);
        std::printf("%-52s %10s %10s %10s %8s\n", "step", "median ms", "p95 ms", "budget ms", "ratio");

        std::unique_ptr<HistoryController> sheet;
        report("history sheet: open (build and first render)",
               measure(
                   runs, [&] { sheet.reset(); },
                   [&] {
                       sheet = std::make_unique<HistoryController>(context, project.id);
                       // Draining the queue inside the step counts work the constructor left on it
                       // as part of opening.
                       queue.runUntilIdle();
                   }));
        int segment = 0;
        report("history sheet: re-render after a filter segment", measure(
                                                                      runs, [] {},
                                                                      [&] {
                                                                          // Picks 2, 1, 2, 1 and so on, so each call really
                                                                          // changes the segment and none repeats the one
                                                                          // before.
                                                                          segment = segment == 2 ? 1 : 2;
                                                                          sheet->filterChanged(segment);
                                                                      }));
        // Read after the opening and filter steps, so the differences printed below cover only the
        // other app's changes, warm-up included.
        const int listBuilds = sheet->listBuilds();
        const int detailBuilds = sheet->detailBuilds();
        report("history sheet: re-render after another app's job",
               measure(runs, otherJobChanges, [&] { queue.runUntilIdle(); }));
        std::printf("  history list rebuilt %d times, detail %d times on the other app's changes\n",
                    sheet->listBuilds() - listBuilds, sheet->detailBuilds() - detailBuilds);
        // Closed first, so the sheet's reactions to model changes don't add to the home screen's
        // times.
        sheet.reset();

        HomeViewController screen(context, project.id);
        // Finishes the first render before the counts are read and the timing starts.
        queue.runUntilIdle();
        const int rebuilds = screen.rebuilds();
        report("home screen: re-render after another app's job",
               measure(runs, otherJobChanges, [&] { queue.runUntilIdle(); }));
        // Read after the job step, so the printed render count spans the history step alone, while
        // the rebuild count spans both.
        const int renders = screen.renders();
        report("home screen: re-render after another app's history",
               measure(
                   runs,
                   [&] {
                       // The tick carries on from the job changes, so build numbers don't repeat:
                       // with 30 runs it stands at 66 here and the first release is build 67.
                       Release release = bench::sampleRelease(other.id, ++tick, "Other");
                       model.histories.mutate([&](auto& all) { all[other.id].releases.push_back(release); });
                   },
                   [&] { queue.runUntilIdle(); }));
        std::printf("  home rendered %d times and rebuilt %d times on the other app's changes\n",
                    screen.renders() - renders, screen.rebuilds() - rebuilds);
        // Numbering goes on from the newest generated build, so the first release added to the
        // default history is 10,001.
        int added = releases;
        report("home screen: re-render after a release of its own",
               measure(
                   runs,
                   [&] {
                       Release release = bench::sampleRelease(project.id, ++added, "Atlas");
                       release.uploadStatus = UploadStatus::verifiedLive;
                       model.histories.mutate([&](auto& all) {
                           // Inserted at the front to keep the newest build first. Moving the
                           // whole list along costs time, but in the untimed part.
                           all[project.id].releases.insert(all[project.id].releases.begin(), release);
                       });
                   },
                   [&] { queue.runUntilIdle(); }));
        // Slow times don't fail the run; the budget is only there to compare against.
        return 0;
    });
}
