#pragma once

#include "Diagnostics/DiagnosticFile.hpp"
#include "Diagnostics/DiagnosticLog.hpp"
#include "Platform/Concurrency/Clock.hpp"
#include "Platform/SystemLog/SystemLog.hpp"
#include "ReleaseCore/Engine/ReleaseEngine.hpp"
#include "fakes/MemoryReleaseStore.hpp"
#include "fakes/ScriptedStageServices.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace qm::testing {

/// Keeps the engine's log lines so tests can read them.
class RecordingSystemLog final : public SystemLog {
public:
    bool isEnabled(Type) const override { return true; }
    void write(Type, std::string_view, std::string_view message) override {
        std::lock_guard lock(mutex_);
        lines_.emplace_back(message);
    }
    std::vector<std::string> lines() const {
        std::lock_guard lock(mutex_);
        return lines_;
    }

private:
    mutable std::mutex mutex_;
    std::vector<std::string> lines_;
};

inline Project makeProject() {
    Project p;
    p.id = Uuid::random();
    p.name = "MyApp";
    p.bundleIdentifier = "dev.example.MyApp";
    p.containerPath = "/Users/dev/MyApp/MyApp.xcodeproj";
    p.scheme = "MyApp";
    p.configuration = "Release";
    p.uploadFolder = "https://updates.example.com/myapp/";
    return p;
}

inline bool hasOverlay(const ReleaseJob& job) {
    return job.overlay.has_value();
}

/// An engine on a manual clock, a memory store and scripted stage services, and helpers that read its events.
/// Waiting for the runner always blocks on an event, a gate or parked sleepers, never on a timer.
class EngineFixture : public ::testing::Test {
protected:
    EngineFixture() : project(makeProject()) { store.putProject(project); }
    ~EngineFixture() override { engine.reset(); }

    void makeEngine(EngineTiming timing = EngineTiming::standard()) {
        engine = std::make_unique<ReleaseEngine>(services, store, timing, clock,
                                                 DiagnosticLog("engine", systemLog, logFile));
    }

    ReleaseJob start(const std::string& build = "100", const std::string& version = "1.0") {
        return engine->startJob(project.id, version, build, "Fixes a crash.", NotesFormat::plainText, std::nullopt,
                                ArchiveFormat::zip, false);
    }

    /// The next event; fails the test when none comes (the limit only keeps a broken test from hanging).
    EngineEvent nextEvent() {
        auto event = engine->events().receiveFor(std::chrono::seconds(60));
        if (!event)
            throw std::runtime_error("no engine event arrived");
        seen.push_back(*event);
        return *event;
    }

    /// Reads events until a jobChanged whose job satisfies `matches`; returns that job.
    ReleaseJob waitForJob(const std::function<bool(const ReleaseJob&)>& matches) {
        for (;;) {
            EngineEvent event = nextEvent();
            if (auto changed = event.asJobChanged(); changed && matches(changed->job))
                return changed->job;
        }
    }
    ReleaseJob waitForStage(JobStage stage) {
        return waitForJob([stage](const ReleaseJob& j) { return j.stage == stage; });
    }

    /// Events that arrived without waiting.
    std::vector<EngineEvent> drainEvents() {
        std::vector<EngineEvent> out;
        if (!engine)
            return out;
        while (auto event = engine->events().tryReceive()) {
            seen.push_back(*event);
            out.push_back(*event);
        }
        return out;
    }

    /// Ends every runner: afterwards nothing changes any more.
    void stopEngine() {
        // Keep the events read so far; the stream closes with the engine.
        drainEvents();
        engine.reset();
    }

public:
    Project project;
    ManualClock clock;
    fakes::MemoryReleaseStore store;
    fakes::ScriptedStageServices services;
    RecordingSystemLog systemLog;
    DiagnosticFile logFile; // never configured: lines go to the recording system log only
    std::unique_ptr<ReleaseEngine> engine;
    std::vector<EngineEvent> seen;
};

} // namespace qm::testing
