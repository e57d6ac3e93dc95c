// A file panel opened from a sheet, on a real X desktop (ctest runs this under Xvfb with twm): when the panel
// closes, the sheet has the keyboard again, on the button that opened the panel, so the road goes on by keys alone.
// twm hands the focus to the root window when the window that had it goes, after the application has already asked
// for the sheet to be activated.
#include "Quillmark/UI/Presentation/ModalStacking.hpp"
#include "Quillmark/UI/Presentation/QtDialogService.hpp"
#include "Quillmark/UI/Support/XDesktop.hpp"

#include <QApplication>
#include <QDialog>
#include <QFileDialog>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QTemporaryDir>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>

namespace qm::testing {
namespace {

std::string xFocusName() {
    const QString focus = xFocus();
    return focus.isEmpty() ? std::string("no window (the root)") : focus.toStdString();
}

QFileDialog* shownPanel() {
    for (QWidget* top : QApplication::topLevelWidgets())
        if (auto* panel = qobject_cast<QFileDialog*>(top); panel && panel->isVisible())
            return panel;
    return nullptr;
}

struct PanelKind {
    const char* name;
    bool onTheSheet; ///< window-modal on the sheet, else application-modal without a window
};

const PanelKind panelKinds[] = {{"a panel on the sheet", true}, {"an application-modal panel", false}};

struct ClosingKey {
    const char* name;
    const char* keys; ///< typed in the panel's file name field
};

void openAndCloseThePanelByKeys(const PointerSpot& spot, const PanelKind& kind) {
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    kit::ModalStacking stacking;
    QtDialogService dialogs;

    QWidget window;
    window.resize(700, 500);
    window.move(window.screen()->availableGeometry().topLeft() + QPoint(100, 100));
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    const QPoint at = window.mapToGlobal(spot.where(window));
    ASSERT_FALSE(xdotool({QStringLiteral("mousemove"), QString::number(at.x()), QString::number(at.y())}).isEmpty());
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitFor([&] { return QApplication::activeWindow() == &window; }, 10000));

    QDialog sheet(&window);
    auto* layout = new QVBoxLayout(&sheet);
    layout->addWidget(new QLineEdit(&sheet));
    auto* save = new QPushButton(QStringLiteral("Save Backup\u2026"), &sheet);
    layout->addWidget(save);
    std::optional<std::filesystem::path> answer;
    int answers = 0;
    QObject::connect(save, &QPushButton::clicked, &sheet, [&] {
        SavePanelRequest request;
        request.message = "Save a backup.";
        request.proposedName = "Backup.txt";
        request.directory = std::filesystem::path(folder.path().toStdString());
        dialogs.savePanel(request, kind.onTheSheet ? &sheet : nullptr, [&](std::optional<std::filesystem::path> file) {
            if (file)
                answer = std::move(file);
            ++answers;
        });
    });
    sheet.open();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&sheet));
    ASSERT_TRUE(QTest::qWaitFor([&] { return QApplication::activeWindow() == &sheet; }, 10000));
    save->setFocus();

    const ClosingKey closings[] = {{"cancelled with Escape", "Escape"}, {"saved with Return", "Return"}};
    for (const auto& closing : closings) {
        SCOPED_TRACE(closing.name);
        const int before = answers;
        ASSERT_TRUE(typeOnX(QStringLiteral("space")));
        ASSERT_TRUE(QTest::qWaitFor([&] { return shownPanel() != nullptr; }, 10000)) << "the button didn't open it";
        QFileDialog* panel = shownPanel();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(panel));
        ASSERT_TRUE(QTest::qWaitFor([&] { return QApplication::activeWindow() == panel; }, 10000))
            << "the panel didn't get the keyboard";
        ASSERT_TRUE(typeOnX(QString::fromLatin1(closing.keys)));
        ASSERT_TRUE(QTest::qWaitFor([&] { return answers > before; }, 10000)) << "the panel stayed";

        // Pressed again by a key: only the sheet, with the keyboard on the button, can open the panel once more.
        EXPECT_TRUE(QTest::qWaitFor([&] { return QApplication::activeWindow() == &sheet; }, 10000))
            << "the sheet didn't get the keyboard back; X focus on " << xFocusName();
        EXPECT_EQ(sheet.focusWidget(), save);
        QTest::qWait(0);
        ASSERT_TRUE(typeOnX(QStringLiteral("space")));
        EXPECT_TRUE(QTest::qWaitFor([&] { return shownPanel() != nullptr; }, 5000))
            << "the key reached nothing; X focus on " << xFocusName();
        if (QFileDialog* again = shownPanel()) {
            ASSERT_TRUE(QTest::qWaitFor([&] { return QApplication::activeWindow() == again; }, 10000));
            ASSERT_TRUE(typeOnX(QStringLiteral("Escape")));
            ASSERT_TRUE(QTest::qWaitFor([&] { return shownPanel() == nullptr; }, 10000));
            ASSERT_TRUE(QTest::qWaitFor([&] { return QApplication::activeWindow() == &sheet; }, 10000));
        }
    }
    EXPECT_TRUE(answer.has_value()) << "Return saved nothing";
}

TEST(FilePanelKeysTest, TheSheetHasTheKeyboardAgainWhenItsPanelCloses) {
    if (!onXDesktop())
        GTEST_SKIP() << "typed on an X desktop with a window manager (ctest runs this under twm)";
    for (const auto& spot : pointerSpots)
        for (const auto& kind : panelKinds) {
            SCOPED_TRACE(std::string(spot.name) + ", " + kind.name);
            openAndCloseThePanelByKeys(spot, kind);
        }
}

} // namespace
} // namespace qm::testing
