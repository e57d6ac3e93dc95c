#pragma once

#include "Quillmark/Model/OperationFixtures.hpp"
#include "Quillmark/UI/Coordinator/Coordinator.hpp"
#include "Quillmark/UI/Support/ScreenHarness.hpp"
#include "ReleaseCore/Engine/ReleaseEngine.hpp"
#include "fakes/ScriptedStageServices.hpp"

#include <QApplication>
#include <QDialog>
#include <QLabel>
#include <QMainWindow>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace qm::testing {

/// A coordinator on the screen harness (the simulated model, recording dialogs and workspace) with a shown main
/// window, an engine over scripted stages, and sheet factories that record what was asked of them: each sheet
/// made is named "<kind>" or "<kind>:<detail>" and its name is kept in `sheetsMade`. One per test case: tables
/// make a fresh one for each row.
class CoordinatorWorld {
public:
    /// `dialogs` replaces the recording dialog service (a test with real message boxes).
    explicit CoordinatorWorld(DialogService* dialogs = nullptr) {
        h->env.engine = std::make_shared<ReleaseEngine>(*stages, *h->env.store, EngineTiming::standard(), *h.clock);
        h->env.stages = stages;
        SheetFactory sheets;
        sheets.howTo = [this](const ScreenContext&, const Problem& problem) { return sheet("howTo:" + problem.title); };
        sheets.appSettings = [this](const ScreenContext&, const Uuid& projectID, AppSettingsTab) {
            return sheet("appSettings:" + nameOf(projectID));
        };
        sheets.history = [this](const ScreenContext&, const Uuid& projectID) {
            return sheet("history:" + nameOf(projectID));
        };
        sheets.releaseSheet = [this](const ScreenContext&, const Uuid& projectID, const std::optional<std::string>&,
                                     const std::optional<std::string>&, const std::optional<Uuid>&,
                                     const GitState&) { return sheet("release:" + nameOf(projectID)); };
        sheets.finishSetup = [this](const ScreenContext&, const Uuid& projectID) {
            return sheet("finishSetup:" + nameOf(projectID));
        };
        sheets.connect = [this](const ScreenContext&, const ConnectStart& start) {
            return sheet("connect:" + start.container.filename().string());
        };
        sheets.reviewChanges = [this](const ScreenContext&, const SetupPlan& plan,
                                      const std::optional<std::filesystem::path>& directory,
                                      const std::string& applyTitle, std::function<void()> apply) {
            reviewed = plan;
            reviewedDirectory = directory;
            onApply = std::move(apply);
            return sheet("reviewChanges:" + applyTitle);
        };
        sheets.notaryKey = [this](const ScreenContext&, std::function<void()> close) {
            closeNotaryKey = std::move(close);
            return sheet("notaryKey");
        };
        sheets.settingsWindow = [this](const ScreenContext&, SettingsPane pane) -> std::unique_ptr<QWidget> {
            const int index = static_cast<int>(pane);
            auto content = std::make_unique<QLabel>(QStringLiteral("Settings pane %1").arg(index));
            content->setObjectName(QStringLiteral("settingsPane%1").arg(index));
            sheetsMade.push_back("settings:" + std::to_string(index));
            return content;
        };
        coordinator = std::make_unique<Coordinator>(*h, dialogs != nullptr ? *dialogs : h.dialogs, h.workspace, h.queue,
                                                    *h.clock, h.scheduler, std::move(sheets));
        coordinator->setSupportAddress("help@example.com");
        window.setObjectName(QStringLiteral("mainWindow"));
        window.resize(900, 600);
        window.show();
        coordinator->setMainWindow(&window);
    }
    // Work a button left running in the background (a discard, a key search) uses the engine, the store and the
    // scripted stages: it ends before they go.
    ~CoordinatorWorld() {
        coordinator.reset();
        for (const auto& gate : gates)
            gate->release();
        h.runUntil([] { return backgroundWorkInFlight() == 0; });
        h.queue.runUntilIdle();
    }

    CoordinatorWorld(const CoordinatorWorld&) = delete;
    CoordinatorWorld& operator=(const CoordinatorWorld&) = delete;

    /// A connected app with an (empty) container folder on disk and an upload folder.
    Project connect(const std::string& name) {
        const auto container = h.root() / "apps" / name / (name + ".xcodeproj");
        std::filesystem::create_directories(container);
        auto project = h.makeProject(name, container);
        project.uploadFolder = "https://downloads.example.com/" + name + "/";
        h.run(h->saveProject(project));
        return project;
    }

    /// A connected copy of one of the sample projects (tests/data/projects).
    Project sample(const std::string& name) {
        const auto copy = h.copySampleProject(name);
        auto project = h.makeProject(name, copy / (name + ".xcodeproj"));
        project.bundleIdentifier = "com.example." + name;
        project.uploadFolder = "https://downloads.example.com/" + name + "/";
        h.run(h->saveProject(project));
        return project;
    }

    /// A staged release of the project, stored and newest in its history.
    Release stage(const Project& project, const std::string& version, const std::string& build) {
        Release release = makeRelease(project, version, build);
        h.store().saveRelease(release);
        h->histories.mutate([&](std::map<Uuid, FeedHistory>& all) {
            auto& releases = all[project.id].releases;
            releases.insert(releases.begin(), release);
        });
        return release;
    }

    /// A job the model shows as working (the engine doesn't know it): the project is locked.
    ReleaseJob workingJob(const Project& project) {
        ReleaseJob job(Uuid::random(), project.id, "3.0", "30", "", std::nullopt, std::nullopt, ArchiveFormat::zip,
                       true, time::toTimestamp(h.clock->now()));
        job.stage = JobStage::archiving;
        h->jobs.mutate([&](std::map<Uuid, ReleaseJob>& all) { all[job.id] = job; });
        return job;
    }

    /// A release job of the project that stopped in its preflight for the user; resumed, it waits at a gate.
    ReleaseJob jobWaitingForUser(const Project& project) {
        if (!h->isLoaded.get())
            h.run(h->load());
        Problem problem;
        problem.kind = Problem::Kind::environment;
        problem.title = "Xcode isn't ready";
        problem.message = "Open Xcode once.";
        stages->failNext(fakes::StageOp::preflight, StageFailure(StageFailure::Kind::needsUserAction, problem));
        gates.push_back(stages->holdNext(fakes::StageOp::preflight, true));
        h.run(h->startRelease(project.id, "2.0", std::nullopt, "Fixes.", std::nullopt));
        const auto jobID = h->screens.get().at(project.id).jobID();
        EXPECT_TRUE(jobID);
        EXPECT_TRUE(h.runUntil([&] { return jobIs(*jobID, [](const ReleaseJob& j) { return j.isWaitingOnUser(); }); }))
            << "the job never stopped for the user";
        return h->jobs.get().at(*jobID);
    }

    /// Runs the main queue until no background work is left and nothing more is queued.
    void settle() {
        h.queue.runUntilIdle();
        while (backgroundWorkInFlight() > 0) {
            h.runUntil([] { return backgroundWorkInFlight() == 0; });
            h.queue.runUntilIdle();
        }
    }

    /// Whether the model has the job and it passes `test`.
    bool jobIs(const Uuid& jobID, const std::function<bool(const ReleaseJob&)>& test) {
        return h->jobs.read([&](const std::map<Uuid, ReleaseJob>& all) {
            const auto found = all.find(jobID);
            return found != all.end() && test(found->second);
        });
    }

    std::string nameOf(const Uuid& projectID) {
        const auto project = h->project(projectID);
        return project ? project->name : "?";
    }

    std::unique_ptr<QDialog> sheet(const std::string& name) {
        sheetsMade.push_back(name);
        auto dialog = std::make_unique<QDialog>();
        dialog->setObjectName(QString::fromStdString(name));
        auto* layout = new QVBoxLayout(dialog.get());
        layout->addWidget(new QLabel(QString::fromStdString(name)));
        return dialog;
    }

    /// The object names of the sheets open on the main window, oldest first.
    std::vector<std::string> openSheets() const {
        std::vector<std::string> names;
        for (QDialog* open : coordinator->presentedSheets())
            names.push_back(open->objectName().toStdString());
        return names;
    }

    /// The messages of the error alerts ("Something went wrong") shown so far.
    std::vector<std::string> errors() const {
        std::vector<std::string> messages;
        for (const auto& alert : h.alerts.alerts)
            messages.push_back(alert.informativeText);
        return messages;
    }

    ScreenHarness h;
    std::shared_ptr<fakes::ScriptedStageServices> stages = std::make_shared<fakes::ScriptedStageServices>();
    std::vector<std::shared_ptr<fakes::Gate>> gates;
    std::unique_ptr<Coordinator> coordinator;
    QMainWindow window;
    std::vector<std::string> sheetsMade;
    std::optional<SetupPlan> reviewed;
    std::optional<std::filesystem::path> reviewedDirectory;
    std::function<void()> onApply;
    std::function<void()> closeNotaryKey;
};

} // namespace qm::testing
