#include "Notarization/SimulatedNotaryService.hpp"
#include "Notarization/NotaryError.hpp"

#include "Platform/Files/Files.hpp"
#include "Platform/Json/Json.hpp"
#include "Platform/Text/Text.hpp"

#include <gtest/gtest.h>

namespace qm {
namespace {

using namespace std::chrono_literals;
using Kind = NotaryError::Kind;
using Scenario = SimulatedNotaryService::Scenario;

class SimulatedNotaryServiceTest : public testing::Test {
protected:
    SimulatedNotaryServiceTest() {
        files::writeAtomically(keyFile, "junk\n-----BEGIN PRIVATE KEY-----\nMIGT\n-----END PRIVATE KEY-----\n");
        files::writeAtomically(package, "zip bytes");
    }

    std::unique_ptr<SimulatedNotaryService> make(std::chrono::seconds delay) {
        return std::make_unique<SimulatedNotaryService>(
            root, delay, [this] { return scenario; }, clock);
    }

    Kind failureKind(const std::function<void()>& f, std::string* message = nullptr) {
        try {
            f();
        } catch (const NotaryError& e) {
            if (message != nullptr)
                *message = e.message();
            return e.kind();
        }
        ADD_FAILURE() << "no NotaryError";
        return Kind::other;
    }

    json::Json file(const char* name) { return json::parse(files::read(root / name)); }

    TemporaryFolder folder;
    std::filesystem::path root = folder.path() / "notary";
    std::filesystem::path keyFile = folder.path() / "AuthKey.p8";
    std::filesystem::path package = folder.path() / "Sample-1.0.zip";
    ManualClock clock;
    Scenario scenario = Scenario::accept;
    const std::string issuer = "69a6de7e-1234-4abc-9def-0123456789ab";
};

TEST_F(SimulatedNotaryServiceTest, ChecksTheKeyInputsInOrder) {
    auto service = make(0s);
    const auto badFile = folder.path() / "cert.pem";
    files::writeAtomically(badFile, "-----BEGIN CERTIFICATE-----\n");
    const auto notText = folder.path() / "binary.p8";
    files::writeAtomically(notText, "\xff-----BEGIN PRIVATE KEY-----\nMIGT\n-----END PRIVATE KEY-----\n");
    struct Case {
        std::string keyID;
        std::string issuer;
        std::filesystem::path file;
        const char* message;
    };
    const Case cases[] = {
        {"bad", "bad", badFile, "That file isn't an App Store Connect API key (.p8)."},
        {"ABCDEFGHIJ", issuer, notText, "That file isn't an App Store Connect API key (.p8)."},
        {"ABCDEFGHIJ", issuer, folder.path() / "missing.p8", "That file isn't an App Store Connect API key (.p8)."},
        {"abcdefghij", issuer, keyFile, "The Key ID should be 10 letters and numbers."},
        {"ABCDEFG", issuer, keyFile, "The Key ID should be 10 letters and numbers."},
        {"ABCDEFGHIJKLM", issuer, keyFile, "The Key ID should be 10 letters and numbers."},
        {"ABCD-EFGHI", issuer, keyFile, "The Key ID should be 10 letters and numbers."},
        {"ABCDEFGHIJ\n", issuer, keyFile, "The Key ID should be 10 letters and numbers."},
        {"ABCDEFGHIJ", "69a6de7e", keyFile, "The Issuer ID should look like 69a6de7e-\u2026, from App Store Connect."},
    };
    for (const auto& c : cases) {
        std::string message;
        EXPECT_EQ(failureKind([&] { service->storeCredentials("P", c.file, c.keyID, c.issuer); }, &message),
                  Kind::credentials)
            << c.keyID << " " << c.file;
        EXPECT_EQ(message, c.message) << c.keyID << " " << c.file;
    }
    EXPECT_FALSE(std::filesystem::exists(root / "profiles.json"));

    for (const char* id : {"ABCDEFGH", "ABCDEFGH1234", "2X9R4HXF34"})
        EXPECT_NO_THROW(service->storeCredentials("P", keyFile, id, issuer));
    service->storeCredentials("Q", keyFile, "QQQQQQQQQQ", "69A6DE7E-1234-4ABC-9DEF-0123456789AB");
    EXPECT_EQ(file("profiles.json"), json::parse(R"({"P":"2X9R4HXF34","Q":"QQQQQQQQQQ"})"));
    EXPECT_EQ(files::read(root / "profiles.json"), json::compact(file("profiles.json")));
    EXPECT_EQ(files::read(root / "profiles.json").find("PRIVATE"), std::string::npos);
}

TEST_F(SimulatedNotaryServiceTest, UnknownProfileOrPackageRecordsNothing) {
    auto service = make(0s);
    std::string message;
    EXPECT_EQ(failureKind([&] { service->checkCredentials("Nope"); }, &message), Kind::credentials);
    EXPECT_EQ(message, "No Keychain password item found for profile: Nope");
    EXPECT_EQ(failureKind([&] { service->submit(package, "Nope"); }), Kind::credentials);

    service->storeCredentials("P", keyFile, "ABCDEFGHIJ", issuer);
    const auto dangling = folder.path() / "gone.zip";
    std::filesystem::create_symlink(folder.path() / "moved-away.zip", dangling);
    for (const auto& missing : {folder.path() / "missing.zip", dangling}) {
        EXPECT_EQ(failureKind([&] { service->submit(missing, "P"); }, &message), Kind::other) << missing;
        EXPECT_EQ(message, "Nothing to submit at " + missing.string());
    }
    EXPECT_FALSE(std::filesystem::exists(root / "submissions.json"));
}

TEST_F(SimulatedNotaryServiceTest, AcceptScenario) {
    auto service = make(0s);
    service->storeCredentials("P", keyFile, "ABCDEFGHIJ", issuer);
    const std::string id = service->submit(package, "P");
    EXPECT_EQ(id.size(), 36u);
    EXPECT_EQ(id, text::lowercased(id));
    EXPECT_EQ(service->fetchStatus(id, "whatever"), NotaryPoll::accepted);
    EXPECT_EQ(service->fetchStatus(id, "whatever"), NotaryPoll::accepted);
    const NotaryLogReport log = service->fetchLog(id, "P", "Sample");
    EXPECT_EQ(log.summary, "Apple notarized Sample.");
    EXPECT_TRUE(log.issues.empty());

    const auto stored = file("submissions.json").at(id);
    EXPECT_EQ(stored.at("filename"), "Sample-1.0.zip");
    EXPECT_EQ(stored.at("scenario"), "accept");
    EXPECT_EQ(stored.at("failuresLeft"), 0);
    EXPECT_TRUE(stored.at("submittedAt").is_number());
    EXPECT_EQ(files::read(root / "submissions.json"), json::pretty(file("submissions.json")));
}

TEST_F(SimulatedNotaryServiceTest, RejectScenarioWaitsForTheDelayThenRejects) {
    auto service = make(60s);
    service->storeCredentials("P", keyFile, "ABCDEFGHIJ", issuer);
    scenario = Scenario::rejectUnsignedFile;
    const std::string id = service->submit(package, "P");
    scenario = Scenario::accept; // asked at submission only
    EXPECT_EQ(service->fetchStatus(id, "P"), NotaryPoll::inProgress);
    clock.advance(59s);
    EXPECT_EQ(service->fetchStatus(id, "P"), NotaryPoll::inProgress);
    clock.advance(1s);
    EXPECT_EQ(service->fetchStatus(id, "P"), NotaryPoll::invalid);

    const NotaryLogReport log = service->fetchLog(id, "P", "Sample");
    EXPECT_EQ(log.status, "Invalid");
    EXPECT_EQ(log.summary, "Apple says one file inside Sample isn't signed with your Developer ID.");
    ASSERT_EQ(log.issues.size(), 1u);
    EXPECT_EQ(log.issues[0].path, "Sample-1.0.zip/Sample.app/Contents/Helpers/helper");
}

TEST_F(SimulatedNotaryServiceTest, UnavailableScenarioFailsTwiceThenAccepts) {
    auto service = make(10s);
    service->storeCredentials("P", keyFile, "ABCDEFGHIJ", issuer);
    scenario = Scenario::unavailableThenAccept;
    const std::string id = service->submit(package, "P");
    EXPECT_EQ(file("submissions.json").at(id).at("failuresLeft"), 2);
    for (int left : {1, 0}) {
        std::string message;
        EXPECT_EQ(failureKind([&] { service->fetchStatus(id, "P"); }, &message), Kind::transient);
        EXPECT_EQ(message, "The network connection was lost. (simulated)");
        EXPECT_EQ(file("submissions.json").at(id).at("failuresLeft"), left);
    }
    EXPECT_EQ(service->fetchStatus(id, "P"), NotaryPoll::inProgress);
    clock.advance(10s);
    EXPECT_EQ(service->fetchStatus(id, "P"), NotaryPoll::accepted);
}

TEST_F(SimulatedNotaryServiceTest, UnknownSubmissionsAndDamagedFiles) {
    auto service = make(0s);
    std::string message;
    EXPECT_EQ(failureKind([&] { service->fetchStatus("never", "P"); }, &message), Kind::other);
    EXPECT_EQ(message, "Apple has no submission never.");
    EXPECT_EQ(service->fetchLog("never", "P", "Sample").summary, "Apple notarized Sample.");

    service->storeCredentials("P", keyFile, "ABCDEFGHIJ", issuer);
    const std::string id = service->submit(package, "P");
    files::writeAtomically(root / "submissions.json",
                           R"({")" + id +
                               R"(":{"id":"x","filename":"f","submittedAt":1,"scenario":"maybe","failuresLeft":0}})");
    EXPECT_EQ(failureKind([&] { service->fetchStatus(id, "P"); }), Kind::other);
    files::writeAtomically(root / "profiles.json", "{broken");
    EXPECT_EQ(failureKind([&] { service->checkCredentials("P"); }), Kind::credentials);
}

TEST_F(SimulatedNotaryServiceTest, SubmissionsOutliveTheService) {
    std::string id;
    {
        auto service = make(30s);
        service->storeCredentials("P", keyFile, "ABCDEFGHIJ", issuer);
        id = service->submit(package, "P");
    }
    clock.advance(30s);
    EXPECT_EQ(make(30s)->fetchStatus(id, "P"), NotaryPoll::accepted);
}

TEST_F(SimulatedNotaryServiceTest, StaplingSucceedsForAnyPath) {
    auto service = make(0s);
    EXPECT_NO_THROW(service->staple("/no/such/thing.app"));
    EXPECT_NO_THROW(service->validateStaple("/no/such/thing.app"));
    EXPECT_NO_THROW(service->assess("/no/such/thing.dmg", true));
}

TEST(SimulatedNotaryScenario, RawValuesTitlesAndTheSetting) {
    struct Case {
        Scenario scenario;
        const char* raw;
        const char* title;
    };
    const Case cases[] = {
        {Scenario::accept, "accept", "Apple accepts the app"},
        {Scenario::rejectUnsignedFile, "rejectUnsignedFile", "Apple rejects an unsigned file"},
        {Scenario::unavailableThenAccept, "unavailableThenAccept", "Apple is briefly unavailable, then accepts"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(SimulatedNotaryService::scenario(c.raw), c.scenario) << c.raw;
        EXPECT_EQ(SimulatedNotaryService::title(c.scenario), c.title) << c.raw;
        EXPECT_EQ(json::encode(c.scenario), c.raw) << c.raw;
    }
    EXPECT_EQ(SimulatedNotaryService::scenario("RejectUnsignedFile"), std::nullopt);
    EXPECT_EQ(SimulatedNotaryService::scenarioFromSetting(std::nullopt), Scenario::accept);
    EXPECT_EQ(SimulatedNotaryService::scenarioFromSetting("unavailableThenAccept"), Scenario::unavailableThenAccept);
    EXPECT_EQ(SimulatedNotaryService::scenarioFromSetting("bogus"), Scenario::accept);
}

} // namespace
} // namespace qm
