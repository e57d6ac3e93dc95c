#include "Quillmark/Model/AppPreferences.hpp"

#include "Platform/Files/Files.hpp"
#include "Platform/Json/Json.hpp"

#include <gtest/gtest.h>

#include <fstream>

namespace qm {
namespace {

class AppPreferencesTest : public ::testing::Test {
protected:
    TemporaryFolder folder{"Quillmark-preferences-"};
    Defaults defaults{folder.path() / "defaults.json"};
    AppPreferences preferences{defaults};

    // Writes the settings file as another program (or a damaged disk) might have left it.
    void storeRaw(const std::string& json) { std::ofstream(defaults.file()) << json; }

    void expectEveryDefault() {
        EXPECT_EQ(preferences.certificateSnoozedUntil(), std::nullopt);
        EXPECT_EQ(preferences.notaryAddedAt(), std::nullopt);
        EXPECT_EQ(preferences.notaryProfile(), std::nullopt);
        EXPECT_EQ(preferences.simulationScenario(), SimulatedNotaryService::Scenario::accept);
        EXPECT_TRUE(preferences.notifyWhenReady());
        EXPECT_EQ(preferences.defaultArchiveFormat(), ArchiveFormat::zip);
        EXPECT_EQ(preferences.releasesRoot(), std::nullopt);
        EXPECT_FALSE(preferences.automaticallyChecksForUpdates());
        EXPECT_EQ(preferences.lastUpdateCheck(), std::nullopt);
    }
};

TEST_F(AppPreferencesTest, NothingStoredReadsAsEveryDefault) {
    expectEveryDefault();
}

TEST_F(AppPreferencesTest, ValuesOfAnotherTypeOrUnknownTextReadAsTheDefault) {
    storeRaw(R"({"QMCertificateSnoozedUntil": 12, "QMNotaryAddedAt": "last Tuesday", "QMNotaryProfile": true,
                "QMSimulationScenario": "RejectUnsignedFile", "QMNotifyWhenReady": "no",
                "QMDefaultFormat": "DMG", "QMReleasesRoot": ["/srv"], "QMAutomaticallyChecksForUpdates": "yes",
                "QMLastUpdateCheck": "yesterday"})");
    expectEveryDefault();
}

TEST_F(AppPreferencesTest, StoredValuesReadBack) {
    const auto snooze = time::parseIso8601("2026-12-24T09:30:00.250Z");
    storeRaw(R"({"QMNotaryAddedAt": "2026-11-02T08:00:00.000Z", "QMNotaryProfile": "qm-notary-ABC123",
                "QMSimulationScenario": "unavailableThenAccept", "QMNotifyWhenReady": false,
                "QMDefaultFormat": "dmg", "QMReleasesRoot": "/srv/releases",
                "QMAutomaticallyChecksForUpdates": true, "QMLastUpdateCheck": "2026-12-01T06:00:00.000Z"})");
    preferences.setCertificateSnoozedUntil(snooze);
    EXPECT_EQ(preferences.certificateSnoozedUntil(), snooze);
    EXPECT_EQ(preferences.notaryAddedAt(), time::parseIso8601("2026-11-02T08:00:00.000Z"));
    EXPECT_EQ(preferences.notaryProfile(), "qm-notary-ABC123");
    EXPECT_EQ(preferences.simulationScenario(), SimulatedNotaryService::Scenario::unavailableThenAccept);
    EXPECT_FALSE(preferences.notifyWhenReady());
    EXPECT_EQ(preferences.defaultArchiveFormat(), ArchiveFormat::dmg);
    EXPECT_EQ(preferences.releasesRoot(), std::filesystem::path("/srv/releases"));
    EXPECT_TRUE(preferences.automaticallyChecksForUpdates());
    EXPECT_EQ(preferences.lastUpdateCheck(), time::parseIso8601("2026-12-01T06:00:00.000Z"));
}

TEST_F(AppPreferencesTest, WritingNoneRemovesTheKey) {
    preferences.setCertificateSnoozedUntil(time::parseIso8601("2026-12-24T09:30:00.000Z"));
    preferences.setReleasesRoot(std::filesystem::path("/srv/releases"));
    preferences.setCertificateSnoozedUntil(std::nullopt);
    preferences.setReleasesRoot(std::nullopt);
    EXPECT_FALSE(defaults.contains(AppPreferences::certificateSnoozedUntilKey));
    EXPECT_FALSE(defaults.contains(AppPreferences::releasesRootKey));
    EXPECT_EQ(preferences.releasesRoot(), std::nullopt);
}

TEST_F(AppPreferencesTest, TheSettersWriteTheKeysAsTheirReadersExpect) {
    preferences.setNotifyWhenReady(false);
    preferences.setDefaultArchiveFormat(ArchiveFormat::dmg);
    preferences.setReleasesRoot(std::filesystem::path("/srv/my releases"));
    preferences.setAutomaticallyChecksForUpdates(true);
    preferences.setLastUpdateCheck(time::parseIso8601("2026-12-01T06:00:00.250Z"));
    auto stored = json::parse(files::read(defaults.file()));
    EXPECT_EQ(stored["QMAutomaticallyChecksForUpdates"], true);
    EXPECT_EQ(stored["QMLastUpdateCheck"], "2026-12-01T06:00:00.250Z");
    EXPECT_EQ(stored["QMNotifyWhenReady"], false);
    EXPECT_EQ(stored["QMDefaultFormat"], "dmg");
    EXPECT_EQ(stored["QMReleasesRoot"], "/srv/my releases");
}

TEST_F(AppPreferencesTest, TheProfileReaderSeesAProfileSetLater) {
    auto reader = preferences.notaryProfileReader();
    EXPECT_EQ(reader(), std::nullopt);
    defaults.set(DefaultsKey<std::string>{AppPreferences::notaryProfileKey, {}}, std::string("qm-notary-LATER1"));
    EXPECT_EQ(reader(), "qm-notary-LATER1");
}

} // namespace
} // namespace qm
