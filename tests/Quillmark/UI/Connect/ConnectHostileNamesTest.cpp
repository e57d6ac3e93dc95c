// The sheets that follow a connection keep their texts whole with the names a real user can give an app: Set Up by
// Hand and Finish Setup name the app in their titles and steps.
#include "SheetFixtures.hpp"

#include "Quillmark/UI/Connect/FinishSetupController.hpp"
#include "Quillmark/UI/Connect/HowToController.hpp"
#include "Quillmark/UI/Connect/InstructionsController.hpp"
#include "Quillmark/UI/Connect/ReviewChangesController.hpp"
#include "Quillmark/UI/Support/LayoutCheck.hpp"

#include "Platform/Text/Sentence.hpp"

namespace qm::testing {
namespace {

// Runs each test once for every hostile name. The name's text goes into the app or the plan, and
// its label into the name given to the layout check, so a failure tells which name caused it.
class ConnectHostileNamesTest : public ::testing::TestWithParam<HostileName> {
protected:
    /// Tally connected for setup by hand, then renamed to the hostile name.
    Project connectedByHand() {
        SessionFixture f(h, sampleContainer(h, "Tally"));
        f.read();
        // No wait for a plan is needed here, since connecting by hand writes nothing to the
        // project.
        f.session->setUploadFolderText("https://cdn.example.com/tally/");
        EXPECT_TRUE(f.connectByHand());
        auto project = *h->project(f.session->projectID);
        // The name is changed on the saved record after connecting, so the sample project on disk
        // stays Tally. The sheets get only the project's ID and must pick the new name up from the
        // model.
        project.name = GetParam().text;
        h.run(h->saveProject(project));
        return project;
    }

    SheetHost host;
    ScreenHarness h;
};

TEST_P(ConnectHostileNamesTest, SetUpByHandAndFinishSetup) {
    const auto project = connectedByHand();
    {
        // The block ends this sheet's life before the next one is presented in the same host.
        InstructionsController sheet(h.context(), project.id);
        host.present(sheet);
        // The sheet loads after it is presented, and checking earlier would measure a layout
        // without its content.
        settleUntil(h, [&] { return sheet.isLoaded(); });
        expectWholeLayout(sheet, "hostile-set-up-by-hand-" + GetParam().label);
    }
    FinishSetupController finish(h.context(), project.id);
    host.present(finish);
    settleUntil(h, [&] { return finish.page().has_value(); });
    expectWholeLayout(finish, "hostile-finish-setup-" + GetParam().label);
}

TEST_P(ConnectHostileNamesTest, ReviewChangesAndHowToWithTheNameInPathsAndSteps) {
    const std::string name = GetParam().text;
    // The plan is put together by hand, so the name can stand in the title, the path, the diff and
    // the note at once.
    SetupPlan plan = SetupPlan::empty(UploadLocation::forFolder(*Url::parse("https://cdn.example.com/")));
    PlannedChange change;
    change.title = text::sentence("Add the update address to {}", name);
    change.filePath = "/work/App/" + name + "/Info.plist";
    change.before = "<dict>\n</dict>\n";
    // The counts in the hunk header fit its lines: two are kept and one is added, so 1,2 becomes
    // 1,3.
    change.diff = "--- a/Info.plist\n+++ b/Info.plist\n@@ -1,2 +1,3 @@\n <dict>\n+" + name + "\n </dict>\n";
    change.note = text::sentence("{} reads it when it starts.", name);
    plan.changes = {change};
    {
        ReviewChangesController review(plan, std::filesystem::path("/work/App"), std::string("Apply Changes"), [] {});
        host.present(review);
        settle(h);
        expectWholeLayout(review, "hostile-review-changes-" + GetParam().label);
    }
    Problem problem;
    problem.title = text::sentence("Renew the certificate of {}", name);
    problem.message = text::sentence("{} can't be signed until you do.", name);
    problem.howTo = {text::sentence("Open {} in Xcode.", name), "Choose Accounts."};
    problem.details = "Developer ID Application: " + name;
    HowToController howTo(problem, h.workspace);
    host.present(howTo);
    settle(h);
    expectWholeLayout(howTo, "hostile-how-to-" + GetParam().label);
}

// The label becomes part of the test's name, so GoogleTest needs it to be unique and made of
// letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Names, ConnectHostileNamesTest, ::testing::ValuesIn(hostileNames()),
                         [](const auto& info) { return info.param.label; });

} // namespace
} // namespace qm::testing
