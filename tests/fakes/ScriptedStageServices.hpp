#pragma once

#include "Platform/Concurrency/CancellationError.hpp"
#include "ReleaseCore/Engine/ReleaseStageServices.hpp"
#include "ReleaseCore/Engine/StageFailure.hpp"
#include "fakes/Gate.hpp"

#include <array>
#include <deque>
#include <exception>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

namespace qm::fakes {

/// The thirteen stage operations that take a context.
enum class StageOp {
    preflight,
    writeVersion,
    archive,
    exportApp,
    verifyApp,
    packageApp,
    submitToNotary,
    pollNotary,
    fetchNotaryLog,
    staple,
    signUpdate,
    writeAppcast,
    stageFiles,
};

inline std::string_view name(StageOp op) {
    static constexpr std::array<std::string_view, 13> names{
        "preflight",  "writeVersion",   "archive", "exportApp",  "verifyApp",    "packageApp", "submitToNotary",
        "pollNotary", "fetchNotaryLog", "staple",  "signUpdate", "writeAppcast", "stageFiles"};
    return names[static_cast<std::size_t>(op)];
}

/// Stage services whose every call follows a script: by default each call writes "<operation> ran" to the job's
/// log and succeeds with a plausible value made from the job; a test queues failures, gates and poll answers per
/// operation. Safe from any thread.
class ScriptedStageServices final : public ReleaseStageServices {
public:
    /// One scripted call: runs before the value is made and may throw.
    using Step = std::function<void(const StageContext&)>;

    // --- Scripting ---------------------------------------------------------------------------------------------

    /// The next call of `op` runs `step` (queued behind earlier scripted steps of the same operation).
    void script(StageOp op, Step step) {
        std::lock_guard lock(mutex_);
        scripted_[op].push_back(std::move(step));
    }
    /// The next `times` calls of `op` throw `failure`.
    void failNext(StageOp op, const StageFailure& failure, int times = 1) {
        for (int i = 0; i < times; ++i)
            script(op, [failure](const StageContext&) { throw failure; });
    }
    /// The next call of `op` throws `error` (any exception).
    template <class E> void throwNext(StageOp op, E error) {
        script(op, [error](const StageContext&) { throw error; });
    }
    /// The next call of `op` waits at the returned gate until the test releases it.
    std::shared_ptr<Gate> holdNext(StageOp op, bool endsOnStop = false) {
        auto gate = std::make_shared<Gate>(endsOnStop);
        script(op, [gate](const StageContext& context) { gate->hold(context.stop); });
        return gate;
    }
    /// Runs on every call of `op` that has no scripted step (used for random failures).
    void setDefault(StageOp op, Step step) {
        std::lock_guard lock(mutex_);
        defaults_[op] = std::move(step);
    }
    /// Answers of the next status checks, in order; once used up every check answers `accepted`.
    void queuePolls(const std::vector<NotaryPoll>& polls) {
        std::lock_guard lock(mutex_);
        polls_.insert(polls_.end(), polls.begin(), polls.end());
    }
    void setNotaryReport(NotaryLogReport report) {
        std::lock_guard lock(mutex_);
        report_ = std::move(report);
    }

    // --- Looking back ------------------------------------------------------------------------------------------

    int calls(StageOp op) const {
        std::lock_guard lock(mutex_);
        auto it = callCounts_.find(op);
        return it == callCounts_.end() ? 0 : it->second;
    }
    std::vector<ReleaseJob> cleanedUp() const {
        std::lock_guard lock(mutex_);
        return cleanedUp_;
    }

    // --- ReleaseStageServices ----------------------------------------------------------------------------------

    PreflightReport preflight(const StageContext& c) override {
        run(StageOp::preflight, c);
        return PreflightReport{"16.2", "main", "0123abcd", false};
    }
    bool writeVersion(const StageContext& c) override {
        run(StageOp::writeVersion, c);
        return true;
    }
    std::string archive(const StageContext& c) override {
        run(StageOp::archive, c);
        return (c.workspace / "MyApp.xcarchive").string();
    }
    std::string exportApp(const StageContext& c) override {
        run(StageOp::exportApp, c);
        return (c.workspace / "export" / "MyApp.app").string();
    }
    VerifiedApp verifyApp(const StageContext& c) override {
        run(StageOp::verifyApp, c);
        return VerifiedApp{"dev.example.MyApp",
                           c.job.version,
                           c.job.build,
                           "MyApp",
                           "13.0",
                           {"arm64", "x86_64"},
                           "2.6.0",
                           "https://updates.example.com/myapp/appcast.xml",
                           "APP-PUBLIC-KEY",
                           "Developer ID Application: Example (TEAM123456)",
                           "TEAM123456"};
    }
    std::string packageApp(const StageContext& c) override {
        run(StageOp::packageApp, c);
        return (c.workspace / "MyApp-submission.zip").string();
    }
    std::string submitToNotary(const StageContext& c) override {
        run(StageOp::submitToNotary, c);
        return "submission-" + c.job.build;
    }
    NotaryPoll pollNotary(const StageContext& c) override {
        run(StageOp::pollNotary, c);
        std::lock_guard lock(mutex_);
        if (polls_.empty())
            return NotaryPoll::accepted;
        NotaryPoll next = polls_.front();
        polls_.pop_front();
        return next;
    }
    NotaryLogReport fetchNotaryLog(const StageContext& c) override {
        run(StageOp::fetchNotaryLog, c);
        std::lock_guard lock(mutex_);
        return report_;
    }
    std::string staple(const StageContext& c) override {
        run(StageOp::staple, c);
        return (c.workspace / "MyApp-final.zip").string();
    }
    SignedArchive signUpdate(const StageContext& c) override {
        run(StageOp::signUpdate, c);
        return SignedArchive{std::string(64, 'a'), 1048576, "ED-SIGNATURE"};
    }
    std::string writeAppcast(const StageContext& c) override {
        run(StageOp::writeAppcast, c);
        return (c.workspace / "appcast.xml").string();
    }
    StagedUpload stageFiles(const StageContext& c) override {
        run(StageOp::stageFiles, c);
        std::string folder = "/releases/MyApp/" + c.job.build;
        return StagedUpload{folder, folder + "/MyApp-" + c.job.version + ".zip", folder + "/MyApp-latest.zip",
                            folder + "/appcast.xml"};
    }
    void cleanUp(const ReleaseJob& job) override {
        std::lock_guard lock(mutex_);
        cleanedUp_.push_back(job);
    }

private:
    void run(StageOp op, const StageContext& context) {
        Step step;
        {
            std::lock_guard lock(mutex_);
            ++callCounts_[op];
            auto& queue = scripted_[op];
            if (!queue.empty()) {
                step = std::move(queue.front());
                queue.pop_front();
            } else if (auto it = defaults_.find(op); it != defaults_.end()) {
                step = it->second;
            }
        }
        // Like the tool runner: a cancellation that came before the work started still stops it.
        if (context.stop.stop_requested())
            throw CancellationError();
        context.log(std::string(name(op)) + " ran");
        if (step)
            step(context);
    }

    mutable std::mutex mutex_;
    std::map<StageOp, std::deque<Step>> scripted_;
    std::map<StageOp, Step> defaults_;
    std::map<StageOp, int> callCounts_;
    std::deque<NotaryPoll> polls_;
    NotaryLogReport report_{"Accepted", "Ready for distribution", {}, Bytes{'{', '}'}};
    std::vector<ReleaseJob> cleanedUp_;
};

} // namespace qm::fakes
