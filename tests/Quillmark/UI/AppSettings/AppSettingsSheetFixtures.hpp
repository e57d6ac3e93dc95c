#pragma once

// What the App Settings sheet's tests share: the sheet of a stored app on a main window, over the screen harness.
#include "AppSettingsFixtures.hpp"

#include "Quillmark/UI/AppSettings/AppSettingsView.hpp"
#include "Quillmark/UI/Support/Screenshots.hpp"
#include "Quillmark/UI/Support/SheetTesting.hpp"

#include <QLabel>
#include <QLineEdit>

#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace qm::testing {

class AppSettingsSheetTest : public ::testing::Test {
protected:
    AppSettingsSheetTest() = default;
    explicit AppSettingsSheetTest(ModelHarness::Options options) : h(std::move(options)) {}

    /// A never-released app stored in the model, uploading by hand.
    Project storeApp(const std::string& name = "Notes") {
        auto project = h.makeProject(name, h.root() / (name + ".xcodeproj"));
        project.uploadFolder = "https://updates.example.com/" + name + "/";
        h.run(h->saveProject(project));
        return project;
    }

    AppSettingsView& open(const Project& project, AppSettingsTab tab = AppSettingsTab::updates) {
        sheet = std::make_unique<AppSettingsView>(h.context(), project.id, tab);
        host.present(*sheet);
        settleUntil(h, [&] { return !sheet->drafts().loadingChoices; });
        return *sheet;
    }

    /// Every tab, with the name its pictures carry.
    static const std::vector<std::pair<AppSettingsTab, const char*>>& allTabs() {
        static const std::vector<std::pair<AppSettingsTab, const char*>> tabs{{AppSettingsTab::updates, "updates"},
                                                                              {AppSettingsTab::build, "build"},
                                                                              {AppSettingsTab::signing, "signing"},
                                                                              {AppSettingsTab::upload, "upload"},
                                                                              {AppSettingsTab::thisMac, "this-mac"}};
        return tabs;
    }

    /// Cloudflare chosen in the drafts, with the sample account, `bucket`, `keyID` and `secret` typed.
    static void enterR2(AppSettingsView& view, const std::string& keyID, const std::string& secret,
                        const std::string& bucket = "notes") {
        view.editDrafts([&](AppSettingsDrafts& d) {
            d.uploadChoice = UploadChoice::cloudflare;
            d.r2Account = sampleAccountID;
            d.r2Bucket = bucket;
            d.r2KeyID = keyID;
            d.r2Secret = secret;
        });
    }

    void type(const char* field, const QString& text) {
        auto* edit = shown<QLineEdit>(*sheet, field);
        ASSERT_NE(edit, nullptr);
        edit->clear();
        QTest::keyClicks(edit, text);
        settle(h);
    }

    std::string errorLine() {
        auto* label = named<QLabel>(*sheet, "error");
        return label && label->isVisibleTo(sheet.get()) ? label->text().toStdString() : std::string();
    }

    void stageJob(const Project& project, JobStage stage) {
        ReleaseJob job(Uuid::random(), project.id, "2.0", "20", "", NotesFormat::plainText, std::nullopt,
                       ArchiveFormat::zip, true, time::toTimestamp(h.clock->now()));
        job.stage = stage;
        h->jobs.mutate([&](auto& all) { all[job.id] = job; });
        settle(h);
    }

    /// Ends the run and starts the app again on the same folders: a new environment (so a new keychain) and a
    /// new model, loaded.
    void restart() {
        sheet.reset();
        h.model.reset();
        runUntilSettled(h.queue);
        h.model = std::make_unique<AppModel>(h.makeEnvironment(), h.queue, h.alerts);
        h.run(h->load());
    }

    SheetHost host;
    ScreenHarness h;
    std::unique_ptr<AppSettingsView> sheet;
};

} // namespace qm::testing
