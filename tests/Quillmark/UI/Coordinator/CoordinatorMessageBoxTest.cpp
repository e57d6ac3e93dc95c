// A few of the coordinator's alerts as the real message boxes: where they open, what they show, and that Escape
// takes the safe way out.
#include "CoordinatorFixture.hpp"

#include "Quillmark/UI/Kit/QtDialogService.hpp"
#include "Quillmark/UI/Support/Screenshots.hpp"

#include <QCheckBox>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

namespace qm::testing {
namespace {

/// The one message box open: on the window when given, else among the top-level windows.
QMessageBox* openBox(QWidget* window = nullptr) {
    const auto boxes = [&] {
        QList<QMessageBox*> found;
        if (window != nullptr)
            found = window->findChildren<QMessageBox*>(QStringLiteral("alert"));
        else
            for (QWidget* top : QApplication::topLevelWidgets())
                if (auto* box = qobject_cast<QMessageBox*>(top))
                    found << box;
        found.removeIf([](QMessageBox* box) { return !box->isVisible(); });
        return found;
    }();
    return boxes.size() == 1 ? boxes.front() : nullptr;
}

void pressEscape(QMessageBox* box) {
    QPointer<QMessageBox> alive(box);
    QTest::keyClick(box, Qt::Key_Escape);
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(alive.isNull()) << "the box closed for good";
}

class CoordinatorMessageBoxTest : public ::testing::Test {
protected:
    QtDialogService dialogs;
    CoordinatorWorld w{&dialogs};
};

TEST_F(CoordinatorMessageBoxTest, RenameOpensOnTheWindowWithTheNameReadyToType) {
    const Project project = w.connect("Tally & Co");
    w.coordinator->rename(project.id);
    QMessageBox* box = openBox(&w.window);
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->windowModality(), Qt::WindowModal);
    EXPECT_EQ(box->text(), "Rename Tally & Co");
    EXPECT_EQ(box->textFormat(), Qt::PlainText);
    auto* field = box->findChild<QLineEdit*>(QStringLiteral("alertTextField"));
    ASSERT_NE(field, nullptr);
    EXPECT_EQ(field->text(), "Tally & Co");
    EXPECT_EQ(field->placeholderText(), "Tally & Co");
    EXPECT_EQ(field->accessibleName(), "Name");
    EXPECT_EQ(box->findChild<QPushButton*>(QStringLiteral("alertButton0"))->text(), "Rename");
    QApplication::setActiveWindow(box);
    EXPECT_EQ(QApplication::focusWidget(), field);
    saveScreenshot(*box, "coordinator-rename");

    field->setText("Something Else");
    pressEscape(box);
    w.h.queue.runUntilIdle();
    EXPECT_EQ(w.h->project(project.id)->name, "Tally & Co") << "Escape is Cancel";
}

TEST_F(CoordinatorMessageBoxTest, EscapeInTheCancelConfirmationKeepsTheRelease) {
    const Project project = w.connect("Tally");
    const Release release = w.stage(project, "1.4", "27");
    w.coordinator->cancelStagedRelease(release);
    ASSERT_TRUE(w.h.runUntil([&] { return openBox(&w.window) != nullptr; }));
    QMessageBox* box = openBox(&w.window);
    EXPECT_EQ(box->text(), "Cancel Tally 1.4 (27)?");
    EXPECT_EQ(box->icon(), QMessageBox::Critical);
    auto* cancelRelease = box->findChild<QPushButton*>(QStringLiteral("alertButton0"));
    auto* keep = box->findChild<QPushButton*>(QStringLiteral("alertButton1"));
    ASSERT_TRUE(cancelRelease && keep);
    EXPECT_EQ(cancelRelease->text(), "Cancel Release");
    EXPECT_EQ(box->buttonRole(cancelRelease), QMessageBox::DestructiveRole);
    EXPECT_EQ(box->escapeButton(), keep);
    saveScreenshot(*box, "coordinator-cancel-release");

    pressEscape(box);
    w.h.queue.runUntilIdle();
    EXPECT_EQ(w.h->history(project.id).releases.size(), 1u);
    EXPECT_TRUE(w.errors().empty());
}

TEST_F(CoordinatorMessageBoxTest, TheFeedbackQuestionIsApplicationModalWithItsBoxTicked) {
    w.coordinator->sendFeedback();
    QMessageBox* box = openBox();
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
