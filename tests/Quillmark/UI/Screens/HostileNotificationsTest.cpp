// Every notification a release posts, from its finished build and a stop for the user to its upload checked live,
// keeps the app's name set apart with the names a real user can give an app: a notification is a sentence too.
#include "Quillmark/Model/UploadFixtures.hpp"
#include "Quillmark/UI/Support/LayoutCheck.hpp"
#include "Quillmark/UI/Support/NamesSetApart.hpp"

#include "ReleaseCore/Engine/EngineEvent.hpp"
#include "ReleasePipeline/Problems.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace qm::testing {
namespace {

class HostileNotificationsTest : public ::testing::TestWithParam<HostileName> {};

TEST_P(HostileNotificationsTest, EveryNotificationOfAReleaseKeepsTheAppsNameSetApart) {
    UploadWorld w;
    ModelHarness& h = w.h;
    // The release's files are staged under a plain name; the app is named as the row names it afterwards, as a
    // rename or a project's product name would.
    Project project = w.addProject("Sample");
    const Release release = w.stageRelease(project, "1.2", "12");
    project.name = GetParam().text;
    h.run(h->saveProject(project));
    h.run(h->load());

    const auto send = [&](const ReleaseJob& job) {
        h.env().engine->events().send(EngineEvent::jobChanged(job));
        h.queue.runUntilIdle();
    };
    const auto job = [&](JobStage stage) {
        ReleaseJob made(Uuid::random(), project.id, "1.3", "13", "", NotesFormat::plainText, std::nullopt,
                        ArchiveFormat::zip, true, time::toTimestamp(h.clock->now()));
        made.stage = stage;
        return made;
    };
    send(job(JobStage::completed)); // ready to upload
    ReleaseJob stopped = job(JobStage::preparing);
    stopped.overlay = JobOverlay::needsUserAction(Problems::updateKeyMissing(project.name, "c2lnbmF0dXJl"));
    send(stopped);
    project.r2->automatic = true;
    h.run(h->saveProject(project));
    send(job(JobStage::completed)); // uploading to Cloudflare
    h.run(h->uploadAutomatically(release)); // live

    const auto posted = h.notifications->posted();
    std::vector<ShownText> texts;
    for (const auto& notification : posted) {
        texts.push_back({"notification title", QString::fromStdString(notification.summary)});
        texts.push_back({"notification body", QString::fromStdString(notification.body)});
    }
    EXPECT_EQ(posted.size(), 4u) << "ready, stopped, uploading and live";
    for (const std::string& problem : namesOutsideIsolates(texts))
        ADD_FAILURE() << problem;
}

INSTANTIATE_TEST_SUITE_P(Names, HostileNotificationsTest, ::testing::ValuesIn(hostileNames()),
                         [](const auto& info) { return info.param.label; });

} // namespace
} // namespace qm::testing
