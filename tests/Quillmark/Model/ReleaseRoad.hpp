#pragma once

#include "Platform/Files/Files.hpp"
#include "Quillmark/Model/ModelHarness.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>

// A real release through the model on the stand-in tools, for the model's and the screens' tests.
namespace qm::testing {

inline bool standinsBuilt() {
    const auto bin = std::filesystem::path(QM_BINARY_DIR) / "standins" / "bin";
    return std::filesystem::exists(bin / "xcrun") && std::filesystem::exists(bin / "xcodebuild") &&
           std::filesystem::exists(bin / "codesign");
}

/// The Pebble sample connected as the connect flow leaves it: ready, its update key (made here) bound.
inline Project connectPebble(ModelHarness& h) {
    const auto copy = h.copySampleProject("Pebble");
    const auto publicKey = h->env.keyStore->createKey("Pebble");
    const auto plist = copy / "Pebble" / "Info.plist";
    auto text = files::read(plist);
    text.replace(text.find(sampleKey), std::string_view(sampleKey).size(), publicKey);
    files::writeAtomically(plist, text);
    auto project =
        Project::make(Uuid::random(), "Pebble", (copy / "Pebble.xcodeproj").string(), ContainerKind::project, "Pebble",
                      "Release", "Pebble", "com.example.Pebble", std::string("7QX2L9K4MB"), SigningSetup{},
                      ArchiveFormat::zip, Readiness::ready(), time::toTimestamp(h.clock->now()));
    project.uploadFolder = "https://updates.example.com/pebble/";
    project.sparkle = SparkleBinding{"Pebble", publicKey, SparkleBinding::fingerprintOf(publicKey)};
    h.run(h->saveProject(project));
    // Notarization is set up once per machine, as the settings' notary key sheet does it.
    const auto key = h.root() / "AuthKey_AB12CD34EF.p8";
    files::writeAtomically(
        key, "-----BEGIN PRIVATE KEY-----\nMIGTAgEAMBMGByqGSM49AgEGCCqGSM49\n-----END PRIVATE KEY-----\n");
    h.run(h->setUpNotaryKey(key, "AB12CD34EF", "69a6de7e-1111-47e3-e053-5b8c7c11a4d1"));
    return project;
}

/// Runs the model until the job rests (finished, or waiting for the user); while nothing happens and a sleep is
/// parked (a wait for Apple, a retry), virtual time moves to its end. `eachTurn` runs between two pieces of work of
/// the main queue, for a test that watches what a screen shows on the way.
inline ReleaseJob settleJob(ModelHarness& h, const Uuid& jobID, const std::function<void()>& eachTurn = {}) {
    const auto resting = [&] {
        if (eachTurn)
            eachTurn();
        const auto jobs = h->jobs.get();
        const auto it = jobs.find(jobID);
        return it != jobs.end() && (!it->second.isActive() || it->second.isWaitingOnUser());
    };
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(180);
    while (!resting() && std::chrono::steady_clock::now() < limit) {
        if (!h.queue.runUntil(resting, std::chrono::milliseconds(50)) && h.clock->sleeperCount() > 0)
            h.clock->advanceToNextDeadline();
    }
    EXPECT_TRUE(resting()) << "the job never came to rest";
    return h->jobs.get().at(jobID);
}

} // namespace qm::testing
