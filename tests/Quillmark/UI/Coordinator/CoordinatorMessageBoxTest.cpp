// A few of the coordinator's alerts as the real alerts: where they open, what they show, and that Escape (and
// Return, where the first button destroys something) takes the safe way out.
#include "CoordinatorFixture.hpp"

#include "Quillmark/UI/Presentation/AlertDialog.hpp"
#include "Quillmark/UI/Presentation/QtDialogService.hpp"
#include "Quillmark/UI/Support/Screenshots.hpp"

#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

namespace qm::testing {
namespace {

/// The one message box open: on the window when given, else among the top-level windows.
kit::AlertDialog* openBox(QWidget* window = nullptr) {
    // The lambda is called on the spot, so the filtered list can be const. With a window it
    // searches that window's descendants by object name; without one it picks the alerts out of
    // the application's top-level widgets.
    const auto boxes = [&] {
        QList<kit::AlertDialog*> found;
        if (window != nullptr)
            found = window->findChildren<kit::AlertDialog*>(QStringLiteral("alert"));
        else
            for (QWidget* top : QApplication::topLevelWidgets())
                if (auto* box = qobject_cast<kit::AlertDialog*>(top))
                    found << box;
        // A closed box can linger, hidden, until its deferred deletion runs. It must not count as
        // open.
        found.removeIf([](kit::AlertDialog* box) { return !box->isVisible(); });
        return found;
    }();
    // Two open boxes give null just as none does, so a duplicate alert fails the caller's check
    // and isn't passed over in silence.
    return boxes.size() == 1 ? boxes.front() : nullptr;
}

// Leaves the caller's pointer dangling: the box is destroyed here. Deferred deletions wait for an
// event loop, which the test doesn't run, so they are sent by hand before the guarded pointer is
// checked.
void pressEscape(kit::AlertDialog* box) {
    QPointer<kit::AlertDialog> alive(box);
    QTest::keyClick(box, Qt::Key_Escape);
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(alive.isNull()) << "the box closed for good";
}

class CoordinatorMessageBoxTest : public ::testing::Test {
protected:
    // Declared before the world, which holds its address: members are destroyed in reverse order,
    // so the service outlives its user.
    QtDialogService dialogs;
    CoordinatorWorld w{&dialogs};
};

TEST_F(CoordinatorMessageBoxTest, RenameOpensOnTheWindowWithTheNameReadyToType) {
    // Qt can read an ampersand as a mnemonic marker, so this name also shows that the title and
    // the field carry it unchanged.
    const Project project = w.connect("Tally & Co");
    w.coordinator->rename(project.id);
    kit::AlertDialog* box = openBox(&w.window);
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->windowModality(), Qt::WindowModal);
    EXPECT_EQ(box->text(), "Rename Tally & Co");
    auto* field = box->findChild<QLineEdit*>(QStringLiteral("alertTextField"));
    ASSERT_NE(field, nullptr);
    EXPECT_EQ(field->text(), "Tally & Co");
    EXPECT_EQ(field->placeholderText(), "Tally & Co");
    EXPECT_EQ(field->accessibleName(), "Name");
    EXPECT_EQ(box->button(0)->text(), "Rename");
    // Qt reports a focus widget only for the active window, so the box is activated first.
    QApplication::setActiveWindow(box);
    EXPECT_EQ(QApplication::focusWidget(), field);
    saveScreenshot(*box, "coordinator-rename");

    // The text is changed before Escape; with the old name still in the field, a rename that went
    // through would look the same as a cancelled one.
    field->setText("Something Else");
    pressEscape(box);
    w.h.queue.runUntilIdle();
    EXPECT_EQ(w.h->project(project.id)->name, "Tally & Co") << "Escape is Cancel";
}

TEST_F(CoordinatorMessageBoxTest, EscapeInTheCancelConfirmationKeepsTheRelease) {
    const Project project = w.connect("Tally");
    const Release release = w.stage(project, "1.4", "27");
    w.coordinator->cancelStagedRelease(release);
    // Unlike Rename, this box isn't expected straight after the call, so the test runs the queue
    // until it is open.
    ASSERT_TRUE(w.h.runUntil([&] { return openBox(&w.window) != nullptr; }));
    kit::AlertDialog* box = openBox(&w.window);
    EXPECT_EQ(box->text(), "Cancel Tally 1.4 (27)?");
    EXPECT_EQ(box->request().style, AlertStyle::critical);
    auto* cancelRelease = box->button(0);
    auto* keep = box->button(1);
    ASSERT_TRUE(cancelRelease && keep);
    EXPECT_EQ(cancelRelease->text(), "Cancel Release");
    EXPECT_TRUE(box->request().buttons[0].destructive);
    EXPECT_EQ(box->escapeButton(), keep);
    EXPECT_EQ(box->returnButton(), keep) << "Return keeps the release too";
    saveScreenshot(*box, "coordinator-cancel-release");

    pressEscape(box);
    w.h.queue.runUntilIdle();
    EXPECT_EQ(w.h->history(project.id).releases.size(), 1u);
    EXPECT_TRUE(w.errors().empty());
}

TEST_F(CoordinatorMessageBoxTest, TheFeedbackQuestionIsApplicationModalWithItsBoxTicked) {
    w.coordinator->sendFeedback();
    // Searched without a window: an application-modal alert is a top-level widget.
    kit::AlertDialog* box = openBox();
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->windowModality(), Qt::ApplicationModal);
    EXPECT_EQ(box->text(), "Send feedback about Quillmark?");
    ASSERT_NE(box->checkBox(), nullptr);
    EXPECT_EQ(box->checkBox()->text(), "Attach diagnostics");
    EXPECT_TRUE(box->checkBox()->isChecked());
    saveScreenshot(*box, "coordinator-feedback");
    pressEscape(box);
    EXPECT_TRUE(w.h.workspace.mails.empty());
    EXPECT_TRUE(w.h.workspace.links.empty());
}

} // namespace
} // namespace qm::testing
