#include "EngineFixture.hpp"

#include "ReleaseCore/Engine/EngineError.hpp"

#include <random>
#include <set>
#include <thread>

namespace qm::testing {
namespace {

using fakes::StageOp;
using namespace std::chrono_literals;

// Many jobs driven at once while several threads discard, resume, stop and hurry them at random and move the
// clock. Afterwards every job must be finished, the store must hold exactly what the engine holds (a stale runner
// that stored anything would show here), a job once stored as finished must never be stored otherwise (a resume
// that decided on a copy a concurrent discard was replacing would bring it back), and each job's announcements must
// arrive in the order they were stored. Run it under ThreadSanitizer with scripts/tsan.sh.
class EngineStressTest : public EngineFixture {
public:
    int random(int below) {
        std::lock_guard lock(randomMutex);
        return std::uniform_int_distribution<int>(0, below - 1)(generator);
    }

    std::mutex randomMutex;
    std::mt19937 generator{20261216};
    std::atomic<bool> failing{true};
};

TEST_F(EngineStressTest, RandomDiscardsResumesAndWaitsLeaveStoreAndTableAlike) {
    constexpr int jobCount = 24;
    constexpr int rounds = 600;
    constexpr int operators = 3; // threads calling the engine; the first one also reads the events

    auto flaky = [this](const StageContext&) {
        if (!failing)
            return;
        int roll = random(100);
        if (roll < 15)
            throw StageFailure(StageFailure::Kind::transient, Problem{});
        if (roll < 20)
            throw StageFailure(StageFailure::Kind::needsUserAction, Problem{});
        if (roll < 22)
            throw std::runtime_error("unexpected");
    };
    for (StageOp op : {StageOp::preflight, StageOp::archive, StageOp::exportApp, StageOp::pollNotary, StageOp::staple,
                       StageOp::stageFiles}) {
        services.setDefault(op, flaky);
    }
    services.queuePolls(std::vector<NotaryPoll>(300, NotaryPoll::inProgress));

    makeEngine();
    std::vector<Uuid> jobs;
    for (int i = 0; i < jobCount; ++i) {
        Project p = makeProject();
        store.putProject(p);
        jobs.push_back(
            engine
                ->startJob(p.id, "1.0", "100", "Notes", NotesFormat::plainText, std::nullopt, ArchiveFormat::zip, false)
                .id);
    }

    std::map<Uuid, Timestamp> lastAnnounced;
    std::map<Uuid, std::size_t> linesAnnounced;
    auto readEvents = [&] {
        for (const EngineEvent& e : drainEvents()) {
            if (auto line = e.asLog())
                ++linesAnnounced[line->jobID];
            if (auto changed = e.asJobChanged()) {
                auto& last = lastAnnounced[changed->job.id];
                EXPECT_LE(last, changed->job.updatedAt) << "announced out of storing order";
                last = changed->job.updatedAt;
                // Every stored line was announced before the job that carries it.
                EXPECT_GE(linesAnnounced[changed->job.id], changed->job.log.size());
            }
        }
        seen.clear();
    };

    auto operate = [&](bool readsEvents) {
        for (int round = 0; round < rounds; ++round) {
            const Uuid& id = jobs[static_cast<std::size_t>(random(jobCount))];
            try {
                switch (random(10)) {
                case 0:
                case 1:
                case 2:
                    clock.advance(std::chrono::seconds(1 + random(200)));
                    break;
                case 3:
                    engine->checkNow(id);
                    break;
                case 4:
                    engine->stopWaiting(id);
                    break;
                case 5:
                case 6:
                case 7:
                    engine->resumeJob(id);
                    break;
                case 8:
                    if (random(4) == 0)
                        engine->discardJob(id);
                    break;
                default:
                    if (readsEvents)
                        readEvents();
                    break;
                }
            } catch (const EngineError&) {
                // notRetryable for rejected, failed, completed and discarded jobs
            }
        }
    };
    std::vector<std::thread> others;
    for (int i = 1; i < operators; ++i)
        others.emplace_back(operate, false);
    operate(true);
    for (auto& t : others)
        t.join();

    // Settle: nothing fails any more; every unfinished job is discarded.
    failing = false;
    for (const Uuid& id : jobs)
        engine->discardJob(id);
    std::map<Uuid, ReleaseJob> table;
    for (const Uuid& id : jobs)
        table[id] = *engine->job(id);
    readEvents();
    stopEngine(); // joins every runner, stale ones included

    std::map<Uuid, JobStage> finishedAs;
    for (const ReleaseJob& saved : store.savedJobs()) {
        if (auto it = finishedAs.find(saved.id); it != finishedAs.end()) {
            EXPECT_EQ(json::rawValue(saved.stage), json::rawValue(it->second)) << "a finished job was stored again";
        } else if (isTerminal(saved.stage)) {
            finishedAs.emplace(saved.id, saved.stage);
        }
    }

    std::set<Uuid> recorded;
    for (const Release& r : store.releases()) {
        EXPECT_TRUE(recorded.insert(r.id).second) << "a job recorded twice";
    }
    for (const Uuid& id : jobs) {
        const ReleaseJob& job = table[id];
        EXPECT_TRUE(job.stage == JobStage::completed || job.stage == JobStage::discarded) << json::rawValue(job.stage);
        EXPECT_EQ(store.storedJob(id), job) << "store and table differ for " << id.text();
        // A discard that lands right after the record was saved keeps the record; a completed job always has one.
        if (job.stage == JobStage::completed) {
            EXPECT_TRUE(recorded.contains(id));
        }
    }
}

} // namespace
} // namespace qm::testing
