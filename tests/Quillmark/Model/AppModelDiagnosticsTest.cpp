#include "OperationFixtures.hpp"

#include <gtest/gtest.h>

#include <algorithm>

namespace qm::testing {
namespace {

namespace fs = std::filesystem;

std::vector<std::string> names(ModelHarness& h) {
    std::vector<std::string> list;
    for (const auto& each : h->projects.get())
        list.push_back(each.name);
    return list;
}

std::optional<std::vector<std::string>> savedOrder(ModelHarness& h) {
    return h->env.defaults->find<std::vector<std::string>>("QMSidebarOrder");
}

TEST(AppModelDiagnosticsTest, MovingAppsInTheSidebarIsRemembered) {
    struct Case {
        std::string moved;
        long long row;
        std::vector<std::string> expected;
        bool written;
    };
    const std::vector<Case> cases{
        {"C", 0, {"C", "A", "B"}, true},  {"A", 1, {"A", "B", "C"}, false},  {"A", 0, {"A", "B", "C"}, false},
        {"A", 3, {"B", "C", "A"}, true},  {"A", 2, {"B", "A", "C"}, true},   {"A", 99, {"B", "C", "A"}, true},
        {"C", -5, {"C", "A", "B"}, true}, {"A", -1, {"A", "B", "C"}, false}, {"?", 0, {"A", "B", "C"}, false},
    };
    for (const auto& c : cases) {
        ModelHarness h;
        std::map<std::string, Uuid> ids;
        for (const auto* name : {"A", "B", "C"})
            ids[name] = [&] {
                auto project = h.makeProject(name, h.root() / name);
                h.run(h->saveProject(project));
                return project.id;
            }();
        h->moveProjects(c.moved == "?" ? Uuid::random() : ids.at(c.moved), c.row);
        EXPECT_EQ(names(h), c.expected) << c.moved << " to " << c.row;
        if (c.written) {
            std::vector<std::string> order;
            for (const auto& name : c.expected)
                order.push_back(ids.at(name).text());
            EXPECT_EQ(savedOrder(h), order) << c.moved << " to " << c.row;
        } else {
            EXPECT_EQ(savedOrder(h), std::nullopt) << c.moved << " to " << c.row;
        }
    }
}

TEST(AppModelDiagnosticsTest, TheZipHoldsTheSummaryAndTheRecords) {
    ModelHarness h;
    auto pebble = h.makeProject("Pebble", h.root() / "Pebble.xcodeproj");
    pebble.uploadFolder = "https://example.com/pebble/";
    pebble.sparkleVersion = "2.7.1";
    pebble.tracks = std::vector<Track>{Track{}, Track{}};
    h.run(h->saveProject(pebble));
    for (const auto* build : {"1", "2", "3", "4", "5"})
        h.store().saveRelease(makeRelease(pebble, std::string("1.") + build, build));
    h.run(h->reloadHistory(pebble.id));
    ReleaseJob job(Uuid::random(), pebble.id, "1.6", "6", "", std::nullopt, std::nullopt, ArchiveFormat::zip, true,
                   Timestamp{});
    job.stage = JobStage::waitingForApple;
    h->jobs.mutate([&](auto& all) { all[job.id] = job; });

    const auto summary = h->diagnosticsSummary();
    EXPECT_EQ(summary.rfind("Quillmark ", 0), 0u);
    EXPECT_NE(summary.find("\nApple simulated: yes\n"), std::string::npos) << summary;
    EXPECT_NE(summary.find("\nNotarization key set up: no\n"), std::string::npos) << summary;
    EXPECT_NE(summary.find("\n\nPebble (com.example.Pebble): 5 releases, 3 tracks, readiness ready, Sparkle 2.7.1, "
                           "release 1.6 at waitingForApple\n"),
              std::string::npos)
        << summary;

    const auto zip = h.root() / "Quillmark Diagnostics.zip";
    const auto written = h->exportDiagnostics(zip);
    EXPECT_TRUE(fs::exists(zip));
    ASSERT_FALSE(written.empty());
    EXPECT_EQ(written.front(), "summary.txt");
    EXPECT_NE(std::find(written.begin(), written.end(), "apps/" + pebble.id.text() + "/project.json"), written.end());
}

} // namespace
} // namespace qm::testing
