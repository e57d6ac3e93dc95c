// Where the open and save panels start and what they say: the folder a panel asks for, else the last one of its
// kind, else Documents, else home, never the working folder; the message shown in the panel itself, the panel named
// for what it does; what a screen reader is told about the panel.
#include "Platform/Files/Files.hpp"
#include "Quillmark/UI/Presentation/PanelFolders.hpp"
#include "Quillmark/UI/Presentation/QtDialogService.hpp"
#include "Quillmark/UI/Support/AccessCheck.hpp"
#include "Quillmark/UI/Support/Screenshots.hpp"

#include <QAbstractFileIconProvider>
#include <QApplication>
#include <QFileDialog>
#include <QFileInfo>
#include <QLabel>
#include <QPushButton>

#include <gtest/gtest.h>

#include <optional>

namespace qm {
namespace {

namespace fs = std::filesystem;

// Resolves symbolic links, so that two spellings of one folder compare equal, as when the
// temporary folder is reached through a link. Qt returns an empty string for a path that doesn't
// exist, so both folders compared must be there.
QString canonicalPath(const QString& folder) {
    return QFileInfo(folder).canonicalFilePath();
}

QString canonicalPath(const fs::path& folder) {
    return canonicalPath(QString::fromStdString(folder.string()));
}

// Goes through all top-level widgets, as these panels are opened without a window. The object name
// tells a save panel from an open panel, and the visibility test passes over one that has closed
// but isn't deleted yet.
QFileDialog* shownPanel(const char* name) {
    for (QWidget* top : QApplication::topLevelWidgets())
        if (auto* panel = qobject_cast<QFileDialog*>(top);
            panel && panel->isVisible() && panel->objectName() == QLatin1String(name))
            return panel;
    return nullptr;
}

// Checks the order of fallbacks on the folder logic alone, with no panel shown.
TEST(PanelFoldersTest, AskedElseTheLastOfItsKindElseDocumentsElseHome) {
    TemporaryFolder root{"qm-panel-folders-"};
    const fs::path home = root.path() / "home";
    const fs::path documents = home / "Documents";
    const fs::path asked = root.path() / "asked";
    const fs::path used = root.path() / "used";
    // Creating Documents creates home as well. The Applications and Missing folders named further
    // down are left out on purpose, to stand for folders that aren't there.
    for (const auto& folder : {documents, asked, used})
        fs::create_directories(folder);

    kit::PanelFolders folders(home, documents);
    // The flag says whether the path is itself a folder. With false the file's parent is kept, so
    // both calls lead to the same folder, under separate kinds. The zip is never written: only its
    // folder has to exist.
    folders.remember("history", used / "Quillmark History.zip", false);
    folders.remember("releaseFolder", used, true);
    struct Case {
        const char* name;
        std::optional<fs::path> asked;
        std::string kind;
        fs::path expected;
    };
    // In the second row the folder asked for is missing, so the search goes on to the last one
    // used for history. In the last row the relative path is passed over, and as keyBackup has no
    // last folder, Documents is the result.
    const Case cases[] = {
        {"the folder asked for", asked, "history", asked},
        {"asked for a folder that isn't there: the last of the kind", root.path() / "Applications", "history", used},
        {"the folder of the last file of the kind", std::nullopt, "history", used},
        {"the last folder chosen as a folder", std::nullopt, "releaseFolder", used},
        {"a kind not used yet: Documents", std::nullopt, "keyBackup", documents},
        {"a relative folder is never taken", fs::path("build"), "keyBackup", documents},
    };
    for (const auto& c : cases)
        EXPECT_EQ(folders.startFolder(c.asked, c.kind), c.expected) << c.name;
    EXPECT_EQ(kit::PanelFolders(home, home / "Missing").startFolder(std::nullopt, "keyBackup"), home)
        << "no Documents: home";
}

// Follows one save panel from its start folder to its answer, then asks the service where the next
// panel of that kind would start.
TEST(FilePanelTest, ASavePanelStartsInDocumentsSaysWhatItIsForAndComesBackWhereItEnded) {
    TemporaryFolder root{"qm-save-panel-"};
    const fs::path home = root.path() / "home";
    const fs::path documents = home / "Documents";
    const fs::path safe = root.path() / "Safe";
    fs::create_directories(documents);
    fs::create_directories(safe);
    // Home and Documents are handed in, so the test doesn't depend on the folders of the user who
    // runs it.
    QtDialogService dialogs(kit::PanelFolders(home, documents));

    SavePanelRequest request;
    request.message = "This file is the private key that signs Notes's updates. Store it somewhere safe, like your "
                      "password manager.";
    request.proposedName = "Notes Update Key Backup.txt";
    request.extension = "txt";
    request.kind = "keyBackup";
    // The outer optional says whether the callback ran, the inner one whether a file was chosen. A
    // cancelled panel would therefore still set the outer one.
    std::optional<std::optional<fs::path>> answer;
    dialogs.savePanel(request, nullptr, [&](std::optional<fs::path> chosen) { answer = chosen; });
    QFileDialog* panel = shownPanel("savePanel");
    ASSERT_NE(panel, nullptr);
    EXPECT_EQ(canonicalPath(panel->directory().absolutePath()), canonicalPath(documents));
    // Qt starts a file dialog in the working folder when it is given no directory, so this catches
    // a start folder that was never passed on.
    EXPECT_NE(canonicalPath(panel->directory().absolutePath()), canonicalPath(fs::current_path()))
        << "the working folder";
    auto* message = panel->findChild<QLabel*>(QStringLiteral("panelMessage"));
    ASSERT_NE(message, nullptr) << "the message is shown in the panel, not only in its title";
    EXPECT_EQ(message->text().toStdString(), request.message);
    EXPECT_TRUE(message->isVisibleTo(panel));
    panel->resize(720, 480);
    testing::saveScreenshot(*panel, "save-panel-key-backup");
    // Each problem is reported as a failure of its own and the test goes on, so one run lists them
    // all.
    for (const std::string& problem : testing::accessibilityProblems(*panel))
        ADD_FAILURE() << problem;

    // An absolute path takes the panel out of Documents, as a user browsing elsewhere would. The
    // file doesn't exist yet, so there is no overwriting to confirm.
    panel->selectFile(QString::fromStdString((safe / "Notes Update Key Backup.txt").string()));
    // QFileDialog's accept is a protected slot, so it is called by name. On the same thread this
    // is a direct call, and the answer can be checked right after it.
    QMetaObject::invokeMethod(panel, "accept");
    ASSERT_TRUE(answer.has_value());
    EXPECT_EQ(*answer, safe / "Notes Update Key Backup.txt");
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);

    // What is remembered is the folder of the saved file, and only for its own kind: diagnostics,
    // never used here, still starts in Documents.
    EXPECT_EQ(dialogs.startFolder(std::nullopt, "keyBackup"), safe) << "the next key backup starts where this ended";
    EXPECT_EQ(dialogs.startFolder(std::nullopt, "diagnostics"), documents);
}

TEST(FilePanelTest, AnOpenPanelStartsInDocumentsAndShowsItsMessage) {
    TemporaryFolder root{"qm-open-panel-"};
    const fs::path home = root.path() / "home";
    const fs::path documents = home / "Documents";
    // An Xcode project is a folder on disk, which a file dialog would normally enter instead of
    // choosing.
    fs::create_directories(documents / "Tally" / "Tally.xcodeproj");
    QtDialogService dialogs(kit::PanelFolders(home, documents));
    OpenPanelRequest request;
    request.message = "Choose your app's Xcode project or workspace. Nothing is changed yet.";
    request.prompt = "Choose";
    request.extensions = xcodeContainerExtensions();
    // Folders with these endings are to count as single items, so the same list serves as the
    // filter and as the packages.
    request.packageExtensions = xcodeContainerExtensions();
    request.kind = "xcodeProject";
    std::optional<std::optional<fs::path>> answer;
    dialogs.openPanel(request, nullptr, [&](std::optional<fs::path> chosen) { answer = chosen; });
    // The accept button is reached through the app's own dialog class, so a plain QFileDialog
    // wouldn't do here.
    auto* panel = qobject_cast<PackageFileDialog*>(shownPanel("openPanel"));
    ASSERT_NE(panel, nullptr);
    EXPECT_EQ(canonicalPath(panel->directory().absolutePath()), canonicalPath(documents));
    auto* message = panel->findChild<QLabel*>(QStringLiteral("panelMessage"));
    ASSERT_NE(message, nullptr);
    EXPECT_EQ(message->text().toStdString(), request.message);
    panel->setDirectory(QString::fromStdString((documents / "Tally").string()));
    panel->selectFile(QString::fromStdString((documents / "Tally" / "Tally.xcodeproj").string()));
    // Lets the panel handle the events its new folder and selection have queued before its button
    // is read.
    QApplication::processEvents();
    // The project is one item: a file's kind and icon, and the button still says what the panel is for.
    ASSERT_NE(panel->acceptButton(), nullptr);
    EXPECT_EQ(panel->acceptButton()->text(), QStringLiteral("Choose")) << "not Qt's \"Open\" for a folder";
    const QFileInfo project(QString::fromStdString((documents / "Tally" / "Tally.xcodeproj").string()));
    ASSERT_NE(panel->iconProvider(), nullptr);
    EXPECT_EQ(panel->iconProvider()->type(project), QStringLiteral("Xcode Project"));
    panel->resize(720, 480);
    testing::saveScreenshot(*panel, "open-panel-project-selected");
    for (const std::string& problem : testing::accessibilityProblems(*panel))
        ADD_FAILURE() << problem;
    QMetaObject::invokeMethod(panel, "accept");
    ASSERT_TRUE(answer.has_value());
    EXPECT_EQ(*answer, documents / "Tally" / "Tally.xcodeproj");
    // The chosen project is itself a folder, yet the next panel starts in its parent: a package is
    // remembered like a file.
    EXPECT_EQ(dialogs.startFolder(std::nullopt, "xcodeProject"), documents / "Tally");
}

} // namespace
} // namespace qm
