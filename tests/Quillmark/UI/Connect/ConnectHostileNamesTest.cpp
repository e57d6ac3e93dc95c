// The sheets that follow a connection keep their texts whole with the names a real user can give an app: Set Up by
// Hand and Finish Setup name the app in their titles and steps.
#include "SheetFixtures.hpp"

#include "Quillmark/UI/Connect/FinishSetupController.hpp"
#include "Quillmark/UI/Connect/InstructionsController.hpp"
#include "Quillmark/UI/Support/LayoutCheck.hpp"

namespace qm::testing {
namespace {

class ConnectHostileNamesTest : public ::testing::TestWithParam<HostileName> {
protected:
    /// Tally connected for setup by hand, then renamed to the hostile name.
    Project connectedByHand() {
        SessionFixture f(h, sampleContainer(h, "Tally"));
        f.read();
        f.session->setUploadFolderText("https://cdn.example.com/tally/");
        EXPECT_TRUE(f.connectByHand());
        auto project = *h->project(f.session->projectID);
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
        InstructionsController sheet(h.context(), project.id);
        host.present(sheet);
        settleUntil(h, [&] { return sheet.isLoaded(); });
        expectWholeLayout(sheet, "hostile-set-up-by-hand-" + GetParam().label);
    }
    FinishSetupController finish(h.context(), project.id);
    host.present(finish);
    settleUntil(h, [&] { return finish.page().has_value(); });
    expectWholeLayout(finish, "hostile-finish-setup-" + GetParam().label);
}

INSTANTIATE_TEST_SUITE_P(Names, ConnectHostileNamesTest, ::testing::ValuesIn(hostileNames()),
                         [](const auto& info) { return info.param.label; });

} // namespace
} // namespace qm::testing
