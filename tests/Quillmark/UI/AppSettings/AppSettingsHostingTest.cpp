// App Settings and the Cloudflare hosting guide: what the sheet asks the coordinator for, what it does with the
// results handed back (each new key claim replaces and drops the one before; Save keeps the key it stores, Cancel
// drops it), and the typed R2 secret as it is checked and saved.
#include "AppSettingsSheetFixtures.hpp"

#include "Quillmark/Model/CloudflareKeyClaim.hpp"
#include "Quillmark/Model/UploadClients.hpp"
#include "Quillmark/UI/Support/LayoutCheck.hpp"

#include <QAbstractButton>
#include <QLabel>
#include <QLayout>
#include <QPushButton>
#include <QTest>

#include <algorithm>

namespace qm::testing {
namespace {

using AppSettingsHostingTest = AppSettingsSheetTest;

/// A claim that records how it was settled.
struct RecordedClaim {
    RecordedClaim(ScreenHarness& h, std::string keyID)
        : claim(std::make_shared<CloudflareKeyClaim>(std::move(keyID), h.queue, [runs = runs](bool keep) -> Task<void> {
              runs->push_back(keep);
              co_return;
          })) {}
    std::shared_ptr<std::vector<bool>> runs = std::make_shared<std::vector<bool>>();
    std::shared_ptr<CloudflareKeyClaim> claim;
};

R2HostingResult hostingResult(const std::shared_ptr<CloudflareKeyClaim>& claim) {
    return R2HostingResult{"https://updates.example.org/notes/",
                           R2UploadSettings{sampleAccountID, "updates-example-org", claim->keyID(), true}, "s3cret",
                           claim};
}

TEST_F(AppSettingsHostingTest, SetUpOnCloudflareAsksForTheGuideOnTheSheetAndTakesItsResults) {
    const auto project = storeApp();
    auto& view = open(project);
    click(shown<QPushButton>(view, "updatesCloudflare"));
    ASSERT_EQ(h.coordinator.hostingGuides.size(), 1u);
    EXPECT_EQ(h.coordinator.calls.back().window, &view) << "window-modal on App Settings";
    const auto& request = h.coordinator.hostingGuides.back();
    EXPECT_EQ(request.appName, "Notes");
    EXPECT_EQ(request.folderNames, (std::vector<std::string>{"Notes", project.bundleIdentifier}));
    EXPECT_FALSE(request.fixed) << "an app not released yet chooses its address";

    RecordedClaim first(h, sampleKeyID);
    request.onUse(hostingResult(first.claim));
    settle(h);
    EXPECT_EQ(view.drafts().tab, AppSettingsTab::upload);
    EXPECT_EQ(view.drafts().uploadChoice, UploadChoice::cloudflare);
    EXPECT_EQ(view.drafts().uploadFolder, "https://updates.example.org/notes/");
    EXPECT_EQ(view.drafts().r2KeyID, sampleKeyID);
    EXPECT_EQ(view.hostingClaim(), first.claim);

    // The same claim handed back again is still the one kept; another one replaces it and drops it.
    request.onUse(hostingResult(first.claim));
    settle(h);
    EXPECT_TRUE(first.runs->empty());
    RecordedClaim second(h, "00112233445566778899aabbccddeeff");
    request.onUse(hostingResult(second.claim));
    settle(h);
    EXPECT_EQ(*first.runs, std::vector<bool>{false});
    EXPECT_EQ(view.hostingClaim(), second.claim);

    // Save stores the new key's settings and so keeps the key; closing afterwards drops nothing more.
    click(shown<QPushButton>(view, "save"));
    settleUntil(h, [&] { return !second.runs->empty(); });
    EXPECT_EQ(*second.runs, std::vector<bool>{true});
    const auto saved = h->project(project.id);
    ASSERT_TRUE(saved && saved->r2);
    EXPECT_EQ(saved->r2->keyID, second.claim->keyID());
    EXPECT_EQ(h->env.r2Secrets->read(second.claim->keyID()), "s3cret");
    sheet.reset();
    settle(h);
    EXPECT_EQ(*second.runs, std::vector<bool>{true});
    EXPECT_EQ(*first.runs, std::vector<bool>{false});
}

// The guide's result swaps the Updates tab for the Upload tab with Cloudflare's rows and notes: every text gets a
// place of its own, tall enough for its lines, however the sheet is scrolled.
TEST_F(AppSettingsHostingTest, TheUploadTabIsLaidOutAfreshForTheGuidesResult) {
    const auto project = storeApp();
    auto& view = open(project);
    saveScreenshot(view, "app-settings-before-hosting-guide");
    click(shown<QPushButton>(view, "updatesCloudflare"));
    ASSERT_EQ(h.coordinator.hostingGuides.size(), 1u);
    RecordedClaim claim(h, sampleKeyID);
    h.coordinator.hostingGuides.back().onUse(hostingResult(claim.claim));
    settle(h);
    // Qt lays out in rounds of posted requests, one round for each level a size change climbs.
    for (int round = 0; round < 8; ++round)
        QCoreApplication::processEvents();
    ASSERT_EQ(view.drafts().tab, AppSettingsTab::upload);
    expectWholeLayout(view, "app-settings-upload-after-hosting-guide");
    const auto notes = named<QWidget>(view, "tabContent")->findChildren<QLabel*>();
    EXPECT_TRUE(std::any_of(notes.begin(), notes.end(), [&](const QLabel* label) {
        return label->isVisibleTo(&view) &&
               label->text().startsWith(QStringLiteral("The secret is kept in your Keychain."));
    })) << "the Cloudflare notes show";
}

// Which address the guide gets: a released app keeps the one its copies check (or can't use the guide at all
// when Cloudflare can't serve it); the Upload tab keeps the app's folder too.
TEST_F(AppSettingsHostingTest, TheGuideKeepsTheAddressCopiesOfAReleasedAppCheck) {
    struct Case {
        const char* name;
        const char* button;
        std::optional<std::string> pinnedFeed;
        std::optional<std::string> fixedFeed; ///< none: the user chooses the address
        bool servedToCopies; ///< releases were imported from the feed served at the pinned address
        bool live;
        std::optional<std::string> refusal; ///< the guide isn't asked for; the sheet says why
    };
    const std::vector<Case> cases{
        {"new app, Updates", "updatesCloudflare", std::nullopt, std::nullopt, false, false, std::nullopt},
        {"new app, Upload", "uploadCloudflare", std::nullopt, "https://updates.example.com/Notes/appcast.xml", false,
         false, std::nullopt},
        {"released app nobody has a copy of yet", "uploadCloudflare", "https://updates.example.com/Notes/appcast.xml",
         "https://updates.example.com/Notes/appcast.xml", false, false, std::nullopt},
        {"released app with copies reading its feed", "uploadCloudflare",
         "https://updates.example.com/Notes/appcast.xml", "https://updates.example.com/Notes/appcast.xml", true, true,
         std::nullopt},
        {"released on a host that is no domain", "uploadCloudflare", "https://intranet/notes/appcast.xml", std::nullopt,
         false, false,
         "Quillmark can't set up Cloudflare for Notes: its copies read updates from intranet, which isn't a domain "
         "Cloudflare can serve."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto project = storeApp();
        if (c.pinnedFeed) {
            project.pinned = PinnedIdentity{project.bundleIdentifier, "AAAA", *c.pinnedFeed};
            if (c.refusal)
                project.uploadFolder = "https://intranet/notes/";
            h.run(h->saveProject(project));
        }
        if (c.servedToCopies)
            h->histories.mutate([&](auto& all) {
                all[project.id].imported = ImportedFeed{};
                all[project.id].imported->sourceURL = *c.pinnedFeed;
                all[project.id].imported->items.push_back(ImportedItem{});
            });
        auto& view = open(project, AppSettingsTab::upload);
        if (std::string(c.button) == "updatesCloudflare")
            view.selectTab(AppSettingsTab::updates);
        else // the Upload tab offers the guide with Cloudflare chosen
            view.editDrafts([](AppSettingsDrafts& d) { d.uploadChoice = UploadChoice::cloudflare; });
        settle(h);
        const auto asked = h.coordinator.hostingGuides.size();
        click(shown<QPushButton>(view, c.button));
        if (c.refusal) {
            EXPECT_EQ(h.coordinator.hostingGuides.size(), asked);
            EXPECT_EQ(errorLine(), *c.refusal);
            continue;
        }
        ASSERT_EQ(h.coordinator.hostingGuides.size(), asked + 1);
        const auto& fixed = h.coordinator.hostingGuides.back().fixed;
        ASSERT_EQ(fixed.has_value(), c.fixedFeed.has_value());
        if (fixed) {
            EXPECT_EQ(fixed->location.feedURL.text(), *c.fixedFeed);
            EXPECT_EQ(fixed->live, c.live);
        }
    }
}

TEST_F(AppSettingsHostingTest, CancellingDropsTheKeyOfATakenResult) {
    const auto project = storeApp();
    auto& view = open(project);
    click(shown<QPushButton>(view, "updatesCloudflare"));
    ASSERT_EQ(h.coordinator.hostingGuides.size(), 1u);
    RecordedClaim claim(h, sampleKeyID);
    h.coordinator.hostingGuides.back().onUse(hostingResult(claim.claim));
    settle(h);
    click(shown<QPushButton>(view, "cancel"));
    ASSERT_EQ(h.coordinator.calls.back().name, "dismissSheet");
    view.close(); // as the coordinator does
    settle(h);
    EXPECT_EQ(*claim.runs, std::vector<bool>{false});
    EXPECT_FALSE(h->project(project.id)->r2) << "nothing was saved";
}

TEST_F(AppSettingsHostingTest, ATypedSecretIsCheckedWithoutTheBlanksAPasteBringsAlong) {
    auto project = storeApp();
    project.r2 = R2UploadSettings{sampleAccountID, "notes-updates", sampleKeyID, true};
    h.run(h->saveProject(project));
    auto& view = open(project, AppSettingsTab::upload);
    std::vector<std::optional<std::string>> tried;
    view.setConnectionClients(AppSettingsView::ConnectionClients{
        [&](const R2UploadSettings& settings, const std::optional<std::string>& secret) {
            tried.push_back(secret);
            return makeR2Host(h->env, settings, secret);
        },
        {}});
    const std::vector<std::pair<std::string, std::optional<std::string>>> cases{
        {" s3cret\n", "s3cret"},
        {"\ts3cret  ", "s3cret"},
        {" \n ", std::nullopt}, // blanks only: the stored secret
        {"", std::nullopt},
    };
    for (const auto& [typed, expected] : cases) {
        view.editDrafts([&](AppSettingsDrafts& d) { d.r2Secret = typed; });
        click(shown<QPushButton>(view, "checkConnection"));
        settleUntil(h, [&] { return !view.drafts().checkingConnection; });
        ASSERT_FALSE(tried.empty());
        EXPECT_EQ(tried.back(), expected) << '"' << typed << '"';
    }
    EXPECT_EQ(tried.size(), cases.size());
}

// However the user reaches the guide (the Updates tab's link, or the Upload tab with Cloudflare chosen), the
// Upload tab it fills in shows every row of its form at its full height and the scroll area holds all of it, so
// the "Set up" caption sits under its link.
TEST_F(AppSettingsHostingTest, EveryRowOfTheUploadTabKeepsItsHeightWhicheverWayTheGuideOpened) {
    struct Case {
        const char* name;
        std::vector<const char*> clicks;
    };
    const Case cases[] = {
        {"from Updates", {"updatesCloudflare"}},
        {"from Upload", {"tabBarSegment3", "uploadChoiceSegment1", "uploadCloudflare"}},
    };
    const auto project = storeApp();
    for (const auto& c : cases) {
        h.coordinator.hostingGuides.clear();
        auto& view = open(project);
        for (const char* name : c.clicks) {
            auto* button = shown<QAbstractButton>(view, name);
            ASSERT_NE(button, nullptr) << c.name;
            QTest::mouseClick(button, Qt::LeftButton);
            settle(h);
        }
        ASSERT_EQ(h.coordinator.hostingGuides.size(), 1u) << c.name;
        RecordedClaim claim(h, sampleKeyID);
        h.coordinator.hostingGuides.back().onUse(hostingResult(claim.claim));
        settle(h);
        ASSERT_EQ(view.drafts().tab, AppSettingsTab::upload) << c.name;

        auto* page = named<QWidget>(view, "uploadPage");
        ASSERT_NE(page, nullptr);
        int wrapping = 0;
        for (int i = 0; i < page->layout()->count(); ++i) {
            QWidget* field = page->layout()->itemAt(i)->widget();
            if (!field || !field->isVisibleTo(page) || !field->hasHeightForWidth())
                continue;
            ++wrapping;
            EXPECT_GE(field->height(), field->heightForWidth(field->width())) << c.name << ", item " << i;
        }
        EXPECT_GE(wrapping, 2) << c.name << ": the set-up caption's row and the connection line wrap";
        auto* content = named<QWidget>(view, "tabContent");
        ASSERT_NE(content, nullptr);
        EXPECT_GE(content->height(), content->heightForWidth(content->width())) << c.name;
        auto* link = shown<QPushButton>(view, "uploadCloudflare");
        auto* caption = named<QLabel>(view, "setUpCaption");
        ASSERT_TRUE(link && caption) << c.name;
        EXPECT_GE(caption->geometry().top(), link->geometry().bottom()) << c.name;
        sheet.reset();
        settle(h);
    }
}

} // namespace
} // namespace qm::testing
