// Qt's panels as the dialog service shows them: project folders chosen as files, folder panels choosing folders.
#include "Quillmark/UI/Presentation/QtDialogService.hpp"
#include "Platform/Files/Files.hpp"

#include <QFileInfo>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace qm {
namespace {

// These tests build PackageFileDialog objects straight from an OpenPanelRequest and drive them
// without showing a panel: they point the dialog at a directory, select a path, call accept(),
// then read result() and chosen(). One request takes folders with a project extension as if they
// were files, the other takes only folders. Each test fills a temporary folder of its own with
// real entries, because the outcome depends on what lies on disk under the selected path.
class QtDialogServiceTest : public ::testing::Test {
protected:
    QtDialogService dialogs;
};

TEST_F(QtDialogServiceTest, OpenPanelChoosesProjectFoldersAsFiles) {
    TemporaryFolder folder{"qm-panel-"};
    std::filesystem::create_directories(folder.path() / "App.xcodeproj");
    std::filesystem::create_directories(folder.path() / "Sources");
    // The unnamed stream is destroyed at the end of the statement, which closes it, so the file is
    // complete before a dialog looks at it.
    std::ofstream(folder.path() / "notes.txt") << "x";
    const OpenPanelRequest request{"Choose your app's Xcode project or workspace. Nothing is changed yet.",
                                   "Choose",
                                   xcodeContainerExtensions(),
                                   xcodeContainerExtensions(),
                                   false,
                                   std::nullopt,
                                   "xcodeProject"};
    const auto dir = QString::fromStdString(folder.path().string());

    PackageFileDialog selecting(request, nullptr);
    selecting.setDirectory(dir);
    selecting.selectFile(dir + QStringLiteral("/App.xcodeproj"));
    selecting.accept();
    EXPECT_EQ(selecting.result(), QDialog::Accepted);
    EXPECT_EQ(selecting.chosen(), folder.path() / "App.xcodeproj");

    // Each selection gets a new dialog, so the choice accepted above can't be mistaken for one
    // made here.
    PackageFileDialog entering(request, nullptr);
    entering.setDirectory(dir);
    entering.selectFile(dir + QStringLiteral("/Sources"));
    entering.accept();
    EXPECT_FALSE(entering.chosen().has_value()) << "an ordinary folder is entered, not chosen";

    PackageFileDialog wrongType(request, nullptr);
    wrongType.setDirectory(dir);
    wrongType.selectFile(dir + QStringLiteral("/notes.txt"));
    wrongType.accept();
    EXPECT_FALSE(wrongType.chosen().has_value());

    PackageFileDialog opening(request, nullptr);
    opening.setDirectory(dir);
    // What Qt's dialog does on a double click: it enters the folder and says so.
    opening.setDirectory(dir + QStringLiteral("/App.xcodeproj"));
    // Nothing calls accept() here: the signal alone has to make the dialog take the entered
    // project folder as its choice and finish as accepted.
    emit opening.directoryEntered(dir + QStringLiteral("/App.xcodeproj"));
    EXPECT_EQ(opening.chosen(), folder.path() / "App.xcodeproj");
    EXPECT_EQ(opening.result(), QDialog::Accepted);
}

TEST_F(QtDialogServiceTest, FolderPanelStartsWhereAskedAndChoosesOnlyFolders) {
    TemporaryFolder folder{"qm-panel-"};
    std::filesystem::create_directories(folder.path() / "Releases");
    std::ofstream(folder.path() / "notes.txt") << "x";
    OpenPanelRequest request;
    request.message = "Choose a release folder";
    request.prompt = "Choose";
    request.chooseFolders = true;
    request.directory = folder.path();
    const auto dir = QString::fromStdString(folder.path().string());

    PackageFileDialog choosing(request, nullptr);
    // Both sides are made canonical, since the temporary folder may be reached through a symbolic
    // link and the plain strings would then differ for the same folder. The start directory comes
    // from the request alone.
    EXPECT_EQ(QFileInfo(choosing.directory().absolutePath()).canonicalFilePath(), QFileInfo(dir).canonicalFilePath());
    choosing.selectFile(dir + QStringLiteral("/Releases"));
    choosing.accept();
    EXPECT_EQ(choosing.result(), QDialog::Accepted);
    EXPECT_EQ(choosing.chosen(), folder.path() / "Releases");

    PackageFileDialog file(request, nullptr);
    file.selectFile(dir + QStringLiteral("/notes.txt"));
    file.accept();
    EXPECT_FALSE(file.chosen().has_value()) << "a file is no folder";
}

} // namespace
} // namespace qm
