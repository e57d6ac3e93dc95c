/*
 * Keeps projects, jobs, histories and releases in containers behind one mutex, so code that needs
 * a release store can run without a disk. The operations that can be made to fail or wait begin
 * with enter(), which applies what the test has queued for them, and touch the data only
 * afterwards, so an injected failure leaves the stored data as it was. The put functions bypass
 * enter() and aren't counted as saves. What a test reads back is a copy, taken under the lock.
 */
#pragma once

#include "Platform/Core/Error.hpp"
#include "ReleaseCore/Engine/ReleaseStore.hpp"
#include "fakes/Gate.hpp"

#include <algorithm>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

namespace qm::fakes {

// Keys for the queued gates and failures. removeWorkspace has no entry: it is noexcept, so it
// couldn't pass a failure on to its caller.
enum class StoreOp {
    saveJob,
    loadJobs,
    loadProject,
    saveProject,
    loadHistory,
    saveRelease,
    saveNotaryLog,
    keepArchive,
    makeWorkspace,
};

class StoreFailure final : public Error {
public:
    StoreFailure() : Error("The disk is full.") {}
};

/// A release store in memory, with injected failures and gates per operation. Safe from any thread.
class MemoryReleaseStore final : public ReleaseStore {
public:
    struct NotaryLog {
        Bytes log;
        Uuid projectID;
        std::string build;
        bool operator==(const NotaryLog&) const = default;
    };

    // --- Setting up --------------------------------------------------------------------------------------------

    void putProject(const Project& project) {
        // Leaves projectSaves_ alone, so projectSaves() counts only what came through saveProject.
        std::lock_guard lock(mutex_);
        projects_[project.id] = project;
    }
    void putJob(const ReleaseJob& job) {
        std::lock_guard lock(mutex_);
        // A job keeps the place it got when first seen. After A, B and A again, loadJobs gives A,
        // B, with the newer A.
        if (!jobs_.contains(job.id))
            jobOrder_.push_back(job.id);
        jobs_[job.id] = job;
    }
    void putHistory(const Uuid& projectID, FeedHistory history) {
        std::lock_guard lock(mutex_);
        histories_[projectID] = std::move(history);
    }
    /// The next `times` calls of `op` throw StoreFailure.
    void failNext(StoreOp op, int times = 1) {
        std::lock_guard lock(mutex_);
        // Calls add up: failNext(op) followed by failNext(op, 2) makes three calls fail.
        failures_[op] += times;
    }
    /// The next call of `op` waits at the returned gate.
    std::shared_ptr<Gate> holdNext(StoreOp op) {
        auto gate = std::make_shared<Gate>();
        std::lock_guard lock(mutex_);
        // Gates queue up per operation and each call takes one, so holding twice stops the next
        // two calls, in that order. The test and the held call share ownership of the gate.
        gates_[op].push_back(gate);
        return gate;
    }

    // --- Looking back ------------------------------------------------------------------------------------------

    std::optional<ReleaseJob> storedJob(const Uuid& id) const {
        std::lock_guard lock(mutex_);
        auto it = jobs_.find(id);
        return it == jobs_.end() ? std::nullopt : std::optional<ReleaseJob>(it->second);
    }
    /// Every job written by saveJob, in writing order.
    std::vector<ReleaseJob> savedJobs() const {
        // Holds one entry per save, so a job saved three times appears three times, while
        // storedJob shows only its latest state.
        std::lock_guard lock(mutex_);
        return saved_;
    }
    std::size_t saveCount() const {
        std::lock_guard lock(mutex_);
        return saved_.size();
    }
    std::optional<Project> storedProject(const Uuid& id) const {
        std::lock_guard lock(mutex_);
        auto it = projects_.find(id);
        return it == projects_.end() ? std::nullopt : std::optional<Project>(it->second);
    }
    int projectSaves() const {
        std::lock_guard lock(mutex_);
        return projectSaves_;
    }
    std::vector<Release> releases() const {
        std::lock_guard lock(mutex_);
        return releases_;
    }
    std::vector<NotaryLog> notaryLogs() const {
        std::lock_guard lock(mutex_);
        return notaryLogs_;
    }
    std::vector<std::filesystem::path> keptArchives() const {
        std::lock_guard lock(mutex_);
        return kept_;
    }
    std::set<Uuid> removedWorkspaces() const {
        // A set, so removing the same workspace twice shows up once.
        std::lock_guard lock(mutex_);
        return removedWorkspaces_;
    }

    // --- ReleaseStore ------------------------------------------------------------------------------------------

    void saveJob(const ReleaseJob& job) override {
        // Must come before the lock: enter() takes the same mutex, which isn't recursive, and a
        // call waiting at a gate must not shut out the others.
        enter(StoreOp::saveJob);
        std::lock_guard lock(mutex_);
        if (!jobs_.contains(job.id))
            jobOrder_.push_back(job.id);
        jobs_[job.id] = job;
        saved_.push_back(job);
    }
    std::vector<ReleaseJob> loadJobs() override {
        enter(StoreOp::loadJobs);
        std::lock_guard lock(mutex_);
        std::vector<ReleaseJob> out;
        for (const Uuid& id : jobOrder_)
            out.push_back(jobs_.at(id));
        return out;
    }
    std::optional<Project> loadProject(const Uuid& projectID) override {
        enter(StoreOp::loadProject);
        // storedProject takes the lock itself, so locking here as well would deadlock.
        return storedProject(projectID);
    }
    void saveProject(const Project& project) override {
        enter(StoreOp::saveProject);
        std::lock_guard lock(mutex_);
        projects_[project.id] = project;
        ++projectSaves_;
    }
    FeedHistory loadHistory(const Uuid& projectID) override {
        enter(StoreOp::loadHistory);
        std::lock_guard lock(mutex_);
        auto it = histories_.find(projectID);
        // A project without a history gives an empty one, not an error.
        return it == histories_.end() ? FeedHistory{} : it->second;
    }
    void saveRelease(const Release& release) override {
        enter(StoreOp::saveRelease);
        std::lock_guard lock(mutex_);
        releases_.push_back(release);
        auto& list = histories_[release.projectID].releases;
        // The history has the latest save in front, while releases_ keeps saving order: after
        // saving 1 and then 2, the history starts 2, 1 and releases_ holds 1, 2.
        list.insert(list.begin(), release);
    }
    void saveNotaryLog(const Bytes& log, const Uuid& projectID, const std::string& build) override {
        enter(StoreOp::saveNotaryLog);
        std::lock_guard lock(mutex_);
        notaryLogs_.push_back(NotaryLog{log, projectID, build});
    }
    void keepArchive(const std::filesystem::path& archive, const Uuid&, const std::string&) override {
        enter(StoreOp::keepArchive);
        std::lock_guard lock(mutex_);
        // Notes the path only; the file isn't copied or opened, and the project and build are
        // ignored.
        kept_.push_back(archive);
    }
    std::filesystem::path makeWorkspace(const Uuid& jobID) override {
        enter(StoreOp::makeWorkspace);
        // Only builds a path, the same one each time for a given job; no directory is created.
        return std::filesystem::path("/workspace") / jobID.text();
    }
    void removeWorkspace(const Uuid& jobID) noexcept override {
        std::lock_guard lock(mutex_);
        removedWorkspaces_.insert(jobID);
    }

private:
    // Takes at most one gate and one failure for this call. If both are queued, the call first
    // waits at the gate and then throws.
    void enter(StoreOp op) {
        std::shared_ptr<Gate> gate;
        bool fail = false;
        {
            std::lock_guard lock(mutex_);
            auto& gates = gates_[op];
            if (!gates.empty()) {
                gate = gates.front();
                gates.pop_front();
            }
            // Settled before the wait, so a failNext made while this call is held at its gate
            // applies to a later call, not to this one.
            if (failures_[op] > 0) {
                --failures_[op];
                fail = true;
            }
        }
        // Outside the lock, so that the test and other threads can go on using the store while
        // this call is held.
        if (gate)
            gate->hold({});
        if (fail)
            throw StoreFailure();
    }

    // Guards all the members below; mutable so that the const readers can lock it.
    mutable std::mutex mutex_;
    std::map<Uuid, Project> projects_;
    std::map<Uuid, ReleaseJob> jobs_;
    // Gets an id exactly when jobs_ gets a new one, which is why loadJobs can look each id up with
    // at().
    std::vector<Uuid> jobOrder_;
    std::map<Uuid, FeedHistory> histories_;
    std::vector<ReleaseJob> saved_;
    std::vector<Release> releases_;
    std::vector<NotaryLog> notaryLogs_;
    std::vector<std::filesystem::path> kept_;
    std::set<Uuid> removedWorkspaces_;
    int projectSaves_ = 0;
    std::map<StoreOp, int> failures_;
    std::map<StoreOp, std::deque<std::shared_ptr<Gate>>> gates_;
};

} // namespace qm::fakes
