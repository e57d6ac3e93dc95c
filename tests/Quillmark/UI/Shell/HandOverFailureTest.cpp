// A hand-over the desktop turned down after taking it reaches the user: an alert on the window in front that says
// what couldn't be opened, with the address or path to copy.
#include "ShellHarness.hpp"

#include <gtest/gtest.h>

namespace qm {
namespace {

using testing::ShellHarness;

TEST(HandOverFailureTest, TheAlertSaysWhatCouldntBeOpenedAndCopiesIt) {
    ShellHarness s;
    s.startUp();
    s.load();
    s.workspace.failLater(HandOverFailure{HandOverFailure::Kind::item, "/home/me/Releases/Notes 1.4.zip", {}});
    ASSERT_EQ(s.dialogs.alerts.size(), 1u);
    const AlertRequest& alert = s.dialogs.alerts[0].request;
    EXPECT_EQ(alert.messageText, "Quillmark couldn't show Notes 1.4.zip");
    ASSERT_TRUE(alert.textField);
    EXPECT_EQ(alert.textField->text, "/home/me/Releases/Notes 1.4.zip");
    EXPECT_EQ(alert.buttons.at(0).title, "Copy Path");
    EXPECT_TRUE(s.dialogs.alerts[0].hadWindow) << "on the main window";
    s.dialogs.pressButton(0);
    EXPECT_EQ(s.workspace.clipboard, std::vector<std::string>{"/home/me/Releases/Notes 1.4.zip"});
}

} // namespace
} // namespace qm
