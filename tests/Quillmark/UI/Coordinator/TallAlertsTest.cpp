// Alerts whose texts are longer than their screen is tall (a history of many apps, a tool's long error): the texts
// scroll inside the alert and its buttons stay on the screen. Runs offscreen (an 800 × 800 screen) and under Xvfb
// on a 1280 × 800 screen with a window manager.
#include "Quillmark/UI/Coordinator/CoordinatorTexts.hpp"
#include "Quillmark/UI/Presentation/AlertDialog.hpp"
#include "Quillmark/UI/Presentation/QtDialogService.hpp"
#include "Quillmark/UI/Presentation/SheetPlacement.hpp"
#include "Quillmark/UI/Support/LayoutCheck.hpp"

#include <QApplication>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>

#include <gtest/gtest.h>

namespace qm {
namespace {

// Opens two alerts with far more text than a screen can hold and checks that the text scrolls
// while the frame and each button stay within the free area of the screen. Two helpers build the
// oversized requests, and a third finds the alert the dialog service has put up, since `alert()`
// is called here without taking anything back. The cases run one after another on the same
// service, so each alert must be gone before the next is looked for.
kit::AlertDialog* shownAlert() {
    for (QWidget* top : QApplication::topLevelWidgets())
        if (auto* alert = qobject_cast<kit::AlertDialog*>(top); alert && alert->isVisible())
            return alert;
    // An alert held inside a window may be a child widget, which the list of top-level widgets
    // leaves out, so the children of each window are searched next.
    for (QWidget* top : QApplication::topLevelWidgets())
        for (auto* alert : top->findChildren<kit::AlertDialog*>())
            if (alert->isVisible())
                return alert;
    return nullptr;
}

AlertRequest importOf120Apps() {
    HistoryManifest manifest;
    manifest.exportedAt = time::parseIso8601("2026-03-05T15:04:00Z");
    manifest.exportedBy = "Quillmark 1.0 (100)";
    std::set<std::string> here;
    // Even numbers go into `here`, so 60 of the 120 apps count as already present and the question
    // has to deal with both kinds.
    for (int i = 0; i < 120; ++i) {
        const std::string id = "com.example.app" + std::to_string(i);
        manifest.apps.push_back({Uuid::random(), "Example App " + std::to_string(i), id, 3, 0});
        if (i % 2 == 0)
            here.insert(id);
    }
    return coordination::importHistoryQuestion(manifest, here, "UTC");
}

AlertRequest longError() {
    std::string text;
    // The sentence is 60 characters long, so 334 copies make 20,040, and the resize cuts that to
    // exactly 20,000. The text is plain ASCII, so the cut can't split a character.
    while (text.size() < 20000)
        text += "The tool stopped with a long report of what it found wrong. ";
    text.resize(20000);
    AlertRequest request;
    request.messageText = "Something went wrong";
    request.informativeText = text;
    request.style = AlertStyle::warning;
    return request;
}

TEST(TallAlertsTest, TheTextsScrollAndTheButtonsStayOnTheScreen) {
    kit::SheetPlacement placement; // an alert on a window is a sheet of it, held inside it as the app holds it
    QtDialogService dialogs;
    QWidget window;
    window.setGeometry(100, 60, 820, 600);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    struct Case {
        const char* name;
        AlertRequest request;
        QWidget* window;
    };
    // One alert has no window and the other belongs to one, so both ways of placing an alert are
    // measured.
    const Case cases[] = {
        {"import-120-apps", importOf120Apps(), nullptr},
        {"error-20000-characters", longError(), &window},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        dialogs.alert(c.request, c.window);
        kit::AlertDialog* alert = shownAlert();
        ASSERT_NE(alert, nullptr);
        ASSERT_TRUE(QTest::qWaitForWindowExposed(alert));
        // The available area leaves out panels and docks, so it can be smaller than the screen
        // itself.
        const QRect free = alert->screen()->availableGeometry();
        EXPECT_LE(alert->frameGeometry().height(), free.height())
            << "the alert is " << alert->frameGeometry().height() << " tall on a screen of " << free.height();
        auto* scroll = alert->findChild<QScrollArea*>(QStringLiteral("alertTextScroll"));
        ASSERT_NE(scroll, nullptr);
        EXPECT_GT(scroll->verticalScrollBar()->maximum(), 0) << "the texts scroll";
        // A request may list no buttons, as `longError` does, yet the alert must still offer one
        // to close it. The `i == 0` part makes the loop check that first button in any case.
        for (std::size_t i = 0; i < c.request.buttons.size() || i == 0; ++i) {
            QPushButton* button = alert->button(i);
            ASSERT_NE(button, nullptr);
            // A button's position is relative to its parent, so it's mapped to screen coordinates
            // before it's compared with the free area.
            const QRect onScreen(button->mapToGlobal(QPoint(0, 0)), button->size());
            EXPECT_TRUE(free.contains(onScreen)) << button->text().toStdString() << " lies off the screen";
        }
        testing::expectWholeLayout(*alert, std::string("tall-alert-") + c.name);
        alert->reject();
        // Closing may only schedule the alert's deletion. Sending the deferred deletes now keeps
        // `shownAlert` from finding this alert in the next pass.
        QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

} // namespace
} // namespace qm
