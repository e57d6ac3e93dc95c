/*
 * Checks how one project's setup state, releases and jobs are reduced to a single short status,
 * and how a row presents it. A case arranges the model through the fixture's helpers, and status()
 * then reads the project back from the model and asks for its text. The parameterised cases pin
 * the precedence: an active job comes before setup, and setup before a staged release. Separate
 * tests cover rounding, a percentage that moves with the model's clock, and the split between
 * percentage and badge.
 */
#include "Quillmark/UI/Sidebar/SidebarStatus.hpp"
#include "Quillmark/Model/ModelHarness.hpp"

#include "Platform/Observation/ObservationTracking.hpp"

#include <gtest/gtest.h>

namespace qm {
namespace {

namespace fs = std::filesystem;
using testing::ModelHarness;

/// One connected app whose history and jobs a case sets in the model.
struct SidebarStatusFixture {
    ModelHarness h;
    Project project;

    SidebarStatusFixture() {
        const fs::path container = h.root() / "apps" / "Tally" / "Tally.xcodeproj";
        // The folder is made first, so the project is created with a container path that exists on
        // disk.
        fs::create_directories(container);
        project = h.makeProject("Tally", container);
        h->projects = std::vector<Project>{project};
    }
    void release(UploadStatus upload, std::optional<Uuid> trackID = std::nullopt) {
        Release r;
        r.id = Uuid::random();
        r.projectID = project.id;
        // Version and build both come from the first byte of the random id: a byte of 7 gives
        // version 1.7, build 7.
        r.version = "1." + std::to_string(r.id.bytes()[0]);
        r.build = std::to_string(r.id.bytes()[0]);
        r.trackID = trackID;
        r.uploadStatus = upload;
        h->histories.mutate([&](auto& all) { all[project.id].releases.push_back(r); });
    }
    // Ages the job by moving its timestamp back from the harness clock, so a case can order jobs.
    // The job's id is kept in lastJob for changeJob.
    void job(JobStage stage, std::chrono::minutes age = std::chrono::minutes(0)) {
        ReleaseJob job(Uuid::random(), project.id, "2.0", "20", "", NotesFormat::plainText, std::nullopt,
                       ArchiveFormat::zip, true, time::toTimestamp(h.clock->now()) - age);
        job.stage = stage;
        h->jobs.mutate([&](auto& all) { all[job.id] = job; });
        lastJob = job.id;
    }
    // Changes the job added last, so job() has to run before it.
    void changeJob(const std::function<void(ReleaseJob&)>& change) {
        h->jobs.mutate([&](auto& all) { change(all[lastJob]); });
    }
    // Looks the project up in the model at the time of the call, so earlier setProject calls
    // count.
    std::optional<std::string> status() { return SidebarStatus::statusText(*h, h->project(project.id).value()); }
    // Replaces the whole list with the changed project, because a change to the fixture's copy
    // alone wouldn't reach the model.
    void setProject(const std::function<void(Project&)>& change) {
        change(project);
        h->projects = std::vector<Project>{project};
    }
    Uuid lastJob;
};

struct StatusCase {
    std::string name;
    std::function<void(SidebarStatusFixture&)> arrange;
    std::optional<std::string> expected;
};

// GoogleTest finds this through the namespace of StatusCase and prints the case's name in place of
// its raw bytes.
void PrintTo(const StatusCase& c, std::ostream* out) {
    *out << c.name;
}

class SidebarStatusRules : public ::testing::TestWithParam<StatusCase> {};

TEST_P(SidebarStatusRules, TheFirstRuleThatAppliesGivesTheStatus) {
    // Built inside the test, so a case starts from a model with one project and no releases or
    // jobs.
    SidebarStatusFixture f;
    GetParam().arrange(f);
    EXPECT_EQ(f.status(), GetParam().expected);
}

Problem someProblem() {
    Problem problem;
    problem.title = "Something needs you";
    return problem;
}

INSTANTIATE_TEST_SUITE_P(
    SidebarStatus, SidebarStatusRules,
    ::testing::Values(
        StatusCase{"NothingToDo", [](auto& f) { f.release(UploadStatus::verifiedLive); }, std::nullopt},
        StatusCase{"NeedsSetup",
                   [](auto& f) { f.setProject([](Project& p) { p.readiness = Readiness::needsSetup(); }); }, "Set up"},
        StatusCase{"NeedsSetupBeforeUpload",
                   [](auto& f) {
                       // Both rules would apply here, "Set up" and "Upload"; missing setup wins.
                       f.setProject([](Project& p) { p.readiness = Readiness::needsSetup(); });
                       f.release(UploadStatus::staged);
                   },
                   "Set up"},
        StatusCase{"FinishSetupBeforeUpload",
                   [](auto& f) {
                       // A pending setup item alone also outranks the staged release, but with a
                       // text of its own.
                       f.setProject([](Project& p) { p.pendingSetup.push_back(PendingSetupItem::setupCheck); });
                       f.release(UploadStatus::staged);
                   },
                   "Finish setup"},
        StatusCase{"StagedRelease", [](auto& f) { f.release(UploadStatus::staged); }, "Upload"},
        StatusCase{"StagedOnATrack", [](auto& f) { f.release(UploadStatus::staged, Uuid::random()); }, "Upload"},
        StatusCase{"FailedJob", [](auto& f) { f.job(JobStage::failed); }, "Needs you"},
        StatusCase{"BuildFailed", [](auto& f) { f.job(JobStage::buildFailed); }, "Needs you"},
        StatusCase{"StoppedWaitingForApple", [](auto& f) { f.job(JobStage::stoppedWaiting); }, "Needs you"},
        StatusCase{"RejectedByApple", [](auto& f) { f.job(JobStage::notarizationRejected); }, "Needs you"},
        StatusCase{"StoppedForTheUser",
                   [](auto& f) {
                       // Exporting by itself reads "30%", as a later case shows, so it is the
                       // overlay that turns the status into "Needs you".
                       f.job(JobStage::exporting);
                       f.changeJob([](ReleaseJob& j) { j.overlay = JobOverlay::needsUserAction(someProblem()); });
                   },
                   "Needs you"},
        StatusCase{"OnlyRetrying",
                   [](auto& f) {
                       // A retry carries a problem too, yet asks nothing of the user, so the
                       // percentage of the archiving stage stays.
                       f.job(JobStage::archiving);
                       f.changeJob([](ReleaseJob& j) { j.overlay = JobOverlay::retrying(someProblem(), 1, {}); });
                   },
                   "4%"},
        StatusCase{"ActiveJobBeforeReadiness",
                   [](auto& f) {
                       // Three rules compete: the running job's percentage beats both "Set up" and
                       // "Upload".
                       f.setProject([](Project& p) { p.readiness = Readiness::needsSetup(); });
                       f.release(UploadStatus::staged);
                       f.job(JobStage::exporting);
                   },
                   "30%"},
        StatusCase{"CompletedJobIsNotActive",
                   [](auto& f) {
                       // A finished job steps aside, which lets the staged release decide.
                       f.job(JobStage::completed);
                       f.release(UploadStatus::staged);
                   },
                   "Upload"},
        StatusCase{"NewestActiveJobDecides",
                   [](auto& f) {
                       // Alone this job would read "Needs you". Being 30 minutes older than the
                       // archiving job, it loses to that job's 4%.
                       f.job(JobStage::failed, std::chrono::minutes(30));
                       f.job(JobStage::archiving);
                   },
                   "4%"}),
    [](const auto& info) { return info.param.name; });

TEST(SidebarStatus, PercentagesRoundHalvesAwayFromZero) {
    // The pairs sit on both sides of the rounding edge: 0.005 is half a percent and becomes 1%,
    // 0.425 is 42.5 and becomes 43%, while 0.994 is 99.4 and stays at 99%.
    const std::pair<double, std::string> cases[] = {
        {0, "0%"}, {0.004, "0%"}, {0.005, "1%"}, {0.07, "7%"}, {0.425, "43%"}, {0.994, "99%"}, {1, "100%"},
    };
    for (const auto& [fraction, text] : cases)
        EXPECT_EQ(SidebarStatus::percentText(fraction), text) << fraction;
}

TEST(SidebarStatus, WhileWaitingForAppleThePercentageFollowsTheClock) {
    SidebarStatusFixture f;
    const Timestamp submitted = time::toTimestamp(f.h.clock->now());
    // The model's own clock and the submission time start equal, so the first status is taken at
    // zero elapsed time.
    f.h->clock = submitted;
    f.job(JobStage::waitingForApple);
    f.changeJob([&](ReleaseJob& j) { j.submittedAt = submitted; });
    bool changed = false;
    // The first function runs at once and has its reads of the model recorded; the second runs
    // when something it read changes. The clock must be among those reads for the expectation
    // below to hold.
    const auto first = withObservationTracking([&] { return f.status(); }, [&changed] { changed = true; });
    EXPECT_EQ(first, "48%");
    // Four minutes later Apple's share has grown by 1 − e^−1 of its 36 %.
    f.h->clock = submitted + std::chrono::minutes(4);
    EXPECT_TRUE(changed) << "a clock tick must run the observing pass again";
    // 1 − e^−1 is about 0.632, and 0.632 of 36 is about 22.8. Added to the 48 at submission this
    // gives about 70.8, which rounds to 71%.
    EXPECT_EQ(f.status(), "71%");
}

TEST(SidebarStatus, RowShowsAPercentageOrABadgeNeverBoth) {
    using Content = SidebarStatus::RowContent;
    // The second field is the percentage, the third the badge text, and the last joins name and
    // status with a comma for the row's accessible name. Without a status the name stands alone,
    // with no trailing comma.
    const std::tuple<std::optional<std::string>, Content> cases[] = {
        {std::nullopt, Content{"Tally", std::nullopt, std::nullopt, "Tally"}},
        {"42%", Content{"Tally", "42%", std::nullopt, "Tally, 42%"}},
        {"Needs you", Content{"Tally", std::nullopt, "Needs you", "Tally, Needs you"}},
        {"Upload", Content{"Tally", std::nullopt, "Upload", "Tally, Upload"}},
    };
    for (const auto& [status, content] : cases)
        EXPECT_EQ(SidebarStatus::rowContent("Tally", status), content) << status.value_or("none");
}

} // namespace
} // namespace qm
