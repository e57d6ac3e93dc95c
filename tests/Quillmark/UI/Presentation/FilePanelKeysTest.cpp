// A file panel opened from a sheet, on a real X desktop (ctest runs this under Xvfb with twm): when the panel
// closes, the sheet has the keyboard again, on the button that opened the panel, so the road goes on by keys alone.
// twm hands the focus to the root window when the window that had it goes, after the application has already asked
// for the sheet to be activated.
#include "Quillmark/UI/Presentation/ModalStacking.hpp"
#include "Quillmark/UI/Presentation/QtDialogService.hpp"
#include "Quillmark/UI/Support/XDesktop.hpp"

#include <QAbstractItemView>
#include <QApplication>
#include <QCompleter>
#include <QFile>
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

/// The completions the panel's file name field shows, while they show.
QWidget* completions(QFileDialog& panel) {
    for (auto* field : panel.findChildren<QLineEdit*>())
        if (field->completer() != nullptr && field->completer()->popup()->isVisible())
            return field->completer()->popup();
    return nullptr;
}

/// Shows `window` with the keyboard, the pointer left where `spot` says. Whether it has the keyboard.
bool showWithThePointer(QWidget& window, const PointerSpot& spot) {
    window.resize(700, 500);
    window.move(window.screen()->availableGeometry().topLeft() + QPoint(100, 100));
    window.show();
    if (!QTest::qWaitForWindowExposed(&window))
        return false;
    const QPoint at = window.mapToGlobal(spot.where(window));
    if (xdotool({QStringLiteral("mousemove"), QString::number(at.x()), QString::number(at.y())}).isEmpty())
        return false;
    window.activateWindow();
    return QTest::qWaitFor([&] { return QApplication::activeWindow() == &window; }, 10000);
}

struct PanelKind {
    const char* name;
    bool onTheSheet; ///< window-modal on the sheet, else application-modal without a window
};

const PanelKind panelKinds[] = {{"a panel on the sheet", true}, {"an application-modal panel", false}};

struct ClosingKey {
    const char* name;
    const char* typed; ///< typed into the panel's file name field first, when not empty
    const char* keys;  ///< then pressed
};

void openAndCloseThePanelByKeys(const PointerSpot& spot, const PanelKind& kind) {
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    kit::ModalStacking stacking;
    QtDialogService dialogs;

    QWidget window;
    ASSERT_TRUE(showWithThePointer(window, spot));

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

    // A typed name the folder's files begin with shows the name field's completions, which hold the keyboard
    // while they show; Return takes the name as typed.
    ASSERT_TRUE(QFile(folder.filePath(QStringLiteral("Typed.txt.old"))).open(QIODevice::WriteOnly));
    const std::string typed = folder.filePath(QStringLiteral("Typed.txt")).toStdString();
    const ClosingKey closings[] = {{"cancelled with Escape", "", "Escape"},
                                   {"saved with Return", "", "Return"},
                                   {"saved with a typed name and Return", typed.c_str(), "Return"}};
    for (const auto& closing : closings) {
        SCOPED_TRACE(closing.name);
        const int before = answers;
        ASSERT_TRUE(typeOnX(QStringLiteral("space")));
        ASSERT_TRUE(QTest::qWaitFor([&] { return shownPanel() != nullptr; }, 10000)) << "the button didn't open it";
        QFileDialog* panel = shownPanel();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(panel));
        ASSERT_TRUE(QTest::qWaitFor([&] { return QApplication::activeWindow() == panel; }, 10000))
            << "the panel didn't get the keyboard";
        if (*closing.typed != '\0') {
            ASSERT_TRUE(typeOnX(QStringLiteral("ctrl+a")));
            ASSERT_FALSE(xdotool({QStringLiteral("type"), QString::fromUtf8(closing.typed)}).isEmpty());
            ASSERT_TRUE(QTest::qWaitFor([&] { return completions(*panel) != nullptr; }, 10000))
                << "the name field showed no completions";
        }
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
    ASSERT_TRUE(answer.has_value()) << "Return saved nothing";
    EXPECT_EQ(*answer, std::filesystem::path(typed)) << "Return took a completion, not the name typed";
}

/// A panel whose answer opens a sheet on the window, as choosing a project opens the connect sheet: the sheet has the
/// keyboard, not the window the panel would hand it back to.
void chooseAndOpenASheetByKeys(const PointerSpot& spot, const PanelKind& kind) {
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    ASSERT_TRUE(QFile(folder.filePath(QStringLiteral("Typed.txt.old"))).open(QIODevice::WriteOnly));
    kit::ModalStacking stacking;
    QtDialogService dialogs;

    QWidget window;
    auto* layout = new QVBoxLayout(&window);
    auto* choose = new QPushButton(QStringLiteral("Choose Project\u2026"));
    layout->addWidget(choose);
    ASSERT_TRUE(showWithThePointer(window, spot));

    QDialog sheet(&window);
    auto* field = new QLineEdit(&sheet);
    (new QVBoxLayout(&sheet))->addWidget(field);
    QObject::connect(choose, &QPushButton::clicked, &window, [&] {
        SavePanelRequest request;
        request.message = "Choose a project.";
        request.directory = std::filesystem::path(folder.path().toStdString());
        dialogs.savePanel(request, kind.onTheSheet ? &window : nullptr, [&](std::optional<std::filesystem::path> file) {
            if (file)
                sheet.open();
        });
    });
    choose->setFocus();
    ASSERT_TRUE(typeOnX(QStringLiteral("space")));
    ASSERT_TRUE(QTest::qWaitFor([&] { return shownPanel() != nullptr; }, 10000)) << "the button didn't open it";
    QFileDialog* panel = shownPanel();
    ASSERT_TRUE(QTest::qWaitFor([&] { return QApplication::activeWindow() == panel; }, 10000));
    ASSERT_TRUE(typeOnX(QStringLiteral("ctrl+a")));
    ASSERT_FALSE(xdotool({QStringLiteral("type"), folder.filePath(QStringLiteral("Typed.txt"))}).isEmpty());
    ASSERT_TRUE(QTest::qWaitFor([&] { return completions(*panel) != nullptr; }, 10000));
    ASSERT_TRUE(typeOnX(QStringLiteral("Return")));
    ASSERT_TRUE(QTest::qWaitFor([&] { return sheet.isVisible(); }, 10000)) << "the answer opened no sheet";

    EXPECT_TRUE(QTest::qWaitFor([&] { return QApplication::activeWindow() == &sheet; }, 10000))
        << "the sheet didn't get the keyboard; X focus on " << xFocusName();
    QTest::qWait(0);
    ASSERT_TRUE(typeOnX(QStringLiteral("x")));
    EXPECT_TRUE(QTest::qWaitFor([&] { return field->text() == QStringLiteral("x"); }, 5000))
        << "the key reached nothing; X focus on " << xFocusName();
    sheet.reject();
}

TEST(FilePanelKeysTest, TheSheetThePanelsAnswerOpensHasTheKeyboard) {
    if (!onXDesktop())
        GTEST_SKIP() << "typed on an X desktop with a window manager (ctest runs this under twm)";
    for (const auto& spot : pointerSpots)
        for (const auto& kind : panelKinds) {
            SCOPED_TRACE(std::string(spot.name) + ", " + (kind.onTheSheet ? "a panel on the window" : kind.name));
            chooseAndOpenASheetByKeys(spot, kind);
        }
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
