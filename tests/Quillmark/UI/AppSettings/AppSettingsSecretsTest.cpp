// The secrets App Settings saves, as a desktop keeps them: in the Secret Service, still there after the app starts
// again; and where no Secret Service answers, a save refused with the reason, with nothing calling the secret saved.
#include "AppSettingsSheetFixtures.hpp"

#include "Platform/Keychain/SecretServiceKeychain.hpp"
#include "Quillmark/Model/KeychainSecretStore.hpp"
#include "fakes/PrivateSecretService.hpp"

#include <random>

namespace qm::testing {
namespace {

/// An access key ID of R2's form, new each time: the tests of a run share the private Secret Service.
std::string freshKeyID() {
    static constexpr char digits[] = "0123456789abcdef";
    std::random_device random;
    std::string id;
    for (int i = 0; i < 32; ++i)
        id += digits[random() % 16];
    return id;
}

/// Every start of the app gets a keychain of its own on the session's Secret Service, as the app does.
ModelHarness::Options onTheSecretService() {
    ModelHarness::Options options;
    options.makeKeychain = [] { return std::make_shared<SecretServiceKeychain>(); };
    return options;
}

class SecretsKeptAcrossStarts : public AppSettingsSheetTest {
protected:
    SecretsKeptAcrossStarts() : AppSettingsSheetTest(onTheSecretService()) {}

    void SetUp() override {
        if (auto reason = fakes::privateSecretServiceSkipReason(); !reason.empty())
            GTEST_SKIP() << reason;
    }
    void TearDown() override {
        if (h.model)
            h.env().r2Secrets->remove(keyID);
    }

    const std::string keyID = freshKeyID();
};

TEST_F(SecretsKeptAcrossStarts, TheSecretSavedInAppSettingsIsThereAfterARestart) {
    const auto project = storeApp();
    auto& view = open(project, AppSettingsTab::upload);
    enterR2(view, keyID, "kept-across-starts-0001");
    click(named<QPushButton>(view, "save"));
    settleUntil(h, [&] { return !view.drafts().saving; });
    ASSERT_EQ(errorLine(), "");
    ASSERT_TRUE(h->project(project.id)->r2);

    restart();
    EXPECT_EQ(h.env().r2Secrets->read(keyID), "kept-across-starts-0001");
    // The sheet opened again says so, and saves without the secret typed again.
    auto& again = open(*h->project(project.id), AppSettingsTab::upload);
    EXPECT_EQ(shown<QLineEdit>(again, "r2Secret")->placeholderText(), QStringLiteral("Saved in your Keychain"));
    saveScreenshot(again, "app-settings-secret-after-restart");
    h.coordinator.calls.clear();
    click(named<QPushButton>(again, "save"));
    settleUntil(h, [&] { return !again.drafts().saving; });
    EXPECT_EQ(errorLine(), "");
    EXPECT_EQ(h.coordinator.names(), std::vector<std::string>{"dismissSheet"});
}

using NoSecretService = AppSettingsSheetTest;

TEST_F(NoSecretService, ASaveIsRefusedSayingWhyAndNothingCallsTheSecretSaved) {
    // A session without a keyring, as the Secret Service keychain reports it (see the keychain's own tests).
    h.keychain->setFailure("No Secret Service answers", 0, KeychainError::Kind::unreachable);
    const auto project = storeApp();
    auto& view = open(project, AppSettingsTab::upload);
    const std::string keyID = freshKeyID();
    enterR2(view, keyID, "never-kept-0001");
    click(named<QPushButton>(view, "save"));
    settleUntil(h, [&] { return !view.drafts().saving; });

    EXPECT_EQ(errorLine(), std::string(KeychainSecretStore::unreachableMessage));
    EXPECT_EQ(*h->project(project.id), project) << "nothing saved";
    EXPECT_TRUE(h.coordinator.names().empty()) << "the sheet stays open";
    EXPECT_FALSE(h.env().r2Secrets->exists(keyID));
    view.editDrafts([](AppSettingsDrafts& d) { d.r2Secret.clear(); });
    EXPECT_EQ(shown<QLineEdit>(view, "r2Secret")->placeholderText(), QStringLiteral("Secret Access Key"));
    saveScreenshot(view, "app-settings-no-secret-service");
}

} // namespace
} // namespace qm::testing
