#include "OperationFixtures.hpp"

#include "Quillmark/Model/KeychainSecretStore.hpp"

#include <gtest/gtest.h>

#include <functional>

namespace qm::testing {
namespace {

namespace fs = std::filesystem;

ReleaseJob jobAt(const Project& project, JobStage stage, std::optional<JobOverlay> overlay = std::nullopt) {
    ReleaseJob job(Uuid::random(), project.id, "1.4", "57", "", std::nullopt, std::nullopt, ArchiveFormat::zip, true,
                   Timestamp{});
    job.stage = stage;
    job.overlay = std::move(overlay);
    return job;
}

R2UploadSettings r2(const std::string& keyID) {
    R2UploadSettings settings;
    settings.accountID = "0123456789abcdef0123456789abcdef";
    settings.bucket = "pebble";
    settings.keyID = keyID;
    return settings;
}

FTPUploadSettings ftpLogin(const std::string& user) {
    FTPUploadSettings settings;
    settings.server = "ftp.example.com";
    settings.user = user;
    return settings;
}

bool stored(ModelHarness& h, std::string_view service, const std::string& account) {
    return h.keychain->exists(std::string(service), account);
}

TEST(AppModelUploadSettingsTest, TheSettingsLockSaysWhyInOneSentence) {
    const std::string releasing =
        "Pebble 1.4 is being released. Its settings can't change until it finishes, or you cancel it.";
    struct Case {
        std::string name;
        std::function<ReleaseJob(const Project&)> job;
        bool uploading;
        std::optional<std::string> lock;
        bool busy;
    };
    const std::vector<Case> cases{
        {"nothing going on", nullptr, false, std::nullopt, false},
        {"waiting for Apple", [](const Project& p) { return jobAt(p, JobStage::waitingForApple); }, false, releasing,
         true},
        {"stopped waiting", [](const Project& p) { return jobAt(p, JobStage::stoppedWaiting); }, false, releasing,
         true},
        {"retrying",
         [](const Project& p) {
             return jobAt(p, JobStage::archiving, JobOverlay::retrying(Problem{}, 1, Timestamp{}));
         },
         false, releasing, true},
        {"build failed", [](const Project& p) { return jobAt(p, JobStage::buildFailed); }, false, std::nullopt, false},
        {"needs the user",
         [](const Project& p) { return jobAt(p, JobStage::archiving, JobOverlay::needsUserAction(Problem{})); }, false,
         std::nullopt, false},
        {"uploading its feed", nullptr, true,
         "Pebble is uploading. Its settings can't change until the upload finishes.", false},
    };
    for (const auto& c : cases) {
        ModelHarness h;
        const auto project = placedProject(h, "Pebble", "https://example.com/pebble/");
        if (c.job) {
            const auto job = c.job(project);
            h->jobs.mutate([&](auto& all) { all[job.id] = job; });
        }
        if (c.uploading) {
            HostUploadState upload;
            upload.files = {"appcast.xml"};
            h->hostUploads.mutate([&](auto& all) { all[project.id] = upload; });
        }
        EXPECT_EQ(h->settingsLock(project.id), c.lock) << c.name;
        EXPECT_EQ(h->busyJob(project.id).has_value(), c.busy) << c.name;
        EXPECT_EQ(h->isNotaryKeyInUse(), c.busy) << c.name;
        EXPECT_EQ(h->settingsLock(Uuid::random()), std::nullopt) << c.name;
        if (c.lock) {
            try {
                h.run(h->saveUploadSettings(project));
                ADD_FAILURE() << c.name << ": saved while locked";
            } catch (const ReleaseLock& lock) {
                EXPECT_EQ(std::string(lock.what()), *c.lock) << c.name;
            }
        } else {
            h.run(h->saveUploadSettings(project));
        }
    }
}

TEST(AppModelUploadSettingsTest, AFeedAnotherAppWritesIsRefusedBeforeAnySecretIsSaved) {
    ModelHarness h;
    placedProject(h, "Inkwell", "https://example.com/shared/");
    auto pebble = placedProject(h, "Pebble", "https://example.com/pebble/");
    pebble.uploadFolder = "https://EXAMPLE.com/shared/";
    pebble.r2 = r2("NEWKEY");
    try {
        h.run(h->saveUploadSettings(pebble, AppModel::NewR2Secret{"s3cr3t-value", "NEWKEY"}));
        ADD_FAILURE() << "a shared feed was saved";
    } catch (const ReleaseLock& lock) {
        EXPECT_EQ(std::string(lock.what()),
                  "Inkwell's feed goes to the same place. Two apps can't share a feed, or each release would replace "
                  "the other's: choose another folder.");
    }
    EXPECT_FALSE(stored(h, KeychainSecretStore::r2Service, "NEWKEY"));
    EXPECT_EQ(h->project(pebble.id)->uploadFolder, "https://example.com/pebble/");
}

TEST(AppModelUploadSettingsTest, SecretsFollowTheKeysTheAppsUse) {
    ModelHarness h;
    auto pebble = placedProject(h, "Pebble", "https://example.com/pebble/");
    auto inkwell = placedProject(h, "Inkwell", "https://example.com/inkwell/");
    pebble.r2 = r2("OLDKEY");
    h.run(h->saveUploadSettings(pebble, AppModel::NewR2Secret{"old-secret-value", "OLDKEY"}));
    inkwell.r2 = r2("SHAREDKEY");
    h.run(h->saveUploadSettings(inkwell, AppModel::NewR2Secret{"shared-secret-value", "SHAREDKEY"}));
    EXPECT_TRUE(stored(h, KeychainSecretStore::r2Service, "OLDKEY"));

    // A new key for Pebble: its old key's secret goes, as nobody else uses it.
    pebble.r2 = r2("SHAREDKEY");
    h.run(h->saveUploadSettings(pebble));
    EXPECT_FALSE(stored(h, KeychainSecretStore::r2Service, "OLDKEY"));
    // Pebble moves on again: the shared key stays, Inkwell still uses it.
    pebble.r2 = r2("NEWKEY");
    h.run(h->saveUploadSettings(pebble, AppModel::NewR2Secret{"new-secret-value", "NEWKEY"}));
    EXPECT_TRUE(stored(h, KeychainSecretStore::r2Service, "SHAREDKEY"));
    EXPECT_EQ(h.keychain->read(std::string(KeychainSecretStore::r2Service), "NEWKEY"), "new-secret-value");
}

TEST(AppModelUploadSettingsTest, WhatAnUploadOrCheckFoundGoesWithTheHostItWasAbout) {
    struct Case {
        std::string name;
        std::function<void(Project&)> edit;
        bool kept;
    };
    const std::vector<Case> cases{
        {"Cloudflare instead of FTP",
         [](Project& p) {
             p.ftp.reset();
             p.r2 = r2("NEWKEY");
         },
         false},
        {"another FTP server", [](Project& p) { p.ftp->server = "files.example.net"; }, false},
        {"another upload folder", [](Project& p) { p.uploadFolder = "https://example.com/pebble-app/"; }, false},
        {"another folder on the server", [](Project& p) { p.ftp->archiveFolder = "public_html/pebble"; }, false},
        {"the login put right", [](Project& p) { p.ftp->user = "anonymous"; }, true},
        {"uploads made automatic", [](Project& p) { p.ftp->automatic = true; }, true},
        {"the same settings saved again", [](Project&) {}, true},
    };
    for (const auto& c : cases) {
        ModelHarness h;
        auto project = placedProject(h, "Pebble", "https://example.com/pebble/");
        project.ftp = ftpLogin("deploy");
        h.run(h->saveUploadSettings(project));
        const Release release = makeRelease(project, "1.4", "57");
        h->histories.mutate([&](auto& all) { all[project.id].releases = {release}; });
        Problem unreachable;
        unreachable.title = "Quillmark couldn't reach example.com";
        HostUploadState failed = HostUploadState::starting({release.archiveFilename});
        failed.problem = unreachable;
        h->uploadChecks.mutate([&](auto& all) {
            all[release.id] = UploadCheckState::failed(unreachable);
            all[project.id] = UploadCheckState::checking();
        });
        h->hostUploads.mutate([&](auto& all) { all[release.id] = failed; });

        c.edit(project);
        h.run(h->saveUploadSettings(project));
        EXPECT_EQ(h->uploadChecks.get().contains(release.id), c.kept) << c.name;
        EXPECT_EQ(h->hostUploads.get().contains(release.id), c.kept) << c.name;
        // A check still going on goes with them: what it finds is about the old place.
        EXPECT_EQ(h->uploadChecks.get().contains(project.id), c.kept) << c.name;
    }
}

TEST(AppModelUploadSettingsTest, ARefusingKeychainOrStoreLeavesNothingBehind) {
    ModelHarness h;
    auto pebble = placedProject(h, "Pebble", "https://example.com/pebble/");
    const FTPUploadSettings ftp = ftpLogin("pebble");
    pebble.ftp = ftp;

    h.keychain->setFailure("The keychain is locked.", -25308);
    try {
        h.run(h->saveUploadSettings(pebble, std::nullopt, AppModel::NewFTPPassword{"hunter22", ftp}));
        ADD_FAILURE() << "saved without the password";
    } catch (const ReleaseLock& lock) {
        EXPECT_EQ(std::string(lock.what()), "The secret couldn't be saved in your Keychain (error -25308).");
    }
    h.keychain->setFailure(std::nullopt);
    EXPECT_FALSE(h->project(pebble.id)->ftp);

    // The store can't write the record (a folder stands where its file goes): the new secret leaves again.
    const auto record = h.store().projectFolder(pebble.id) / "project.json";
    fs::remove(record);
    fs::create_directories(record / "blocked");
    pebble.r2 = r2("FRESHKEY");
    EXPECT_ANY_THROW(h.run(h->saveUploadSettings(pebble, AppModel::NewR2Secret{"fresh-secret-value", "FRESHKEY"})));
    EXPECT_FALSE(stored(h, KeychainSecretStore::r2Service, "FRESHKEY"));
}

} // namespace
} // namespace qm::testing
