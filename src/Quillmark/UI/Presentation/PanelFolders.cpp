/*
 * Picks a panel's starting folder by trying candidates from most to least specific and taking the
 * first that is an existing folder right now. What remember() records for a kind feeds the second
 * candidate of later startFolder() calls.
 */
#include "Quillmark/UI/Presentation/PanelFolders.hpp"

#include <QDir>
#include <QStandardPaths>

#include <system_error>

namespace qm::kit {

namespace {

bool isFolder(const std::filesystem::path& path) {
    std::error_code error;
    // A relative path is refused because it would resolve against the working folder. With the
    // error code, a failed lookup counts as no folder instead of throwing.
    return path.is_absolute() && std::filesystem::is_directory(path, error);
}

} // namespace

std::filesystem::path PanelFolders::homeFolder() {
    return QDir::homePath().toStdString();
}

std::optional<std::filesystem::path> PanelFolders::documentsFolder() {
    const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    if (documents.isEmpty())
        return std::nullopt;
    return std::filesystem::path(documents.toStdString());
}

PanelFolders::PanelFolders(std::filesystem::path home, std::optional<std::filesystem::path> documents)
    : home_(std::move(home)), documents_(std::move(documents)) {}

std::filesystem::path PanelFolders::startFolder(const std::optional<std::filesystem::path>& asked,
                                                const std::string& kind) const {
    if (asked && isFolder(*asked))
        return *asked;
    // Checked again on use, as the folder may have been deleted since it was remembered.
    if (const auto last = last_.find(kind); last != last_.end() && isFolder(last->second))
        return last->second;
    // Documents is the desktop's place for what a user saves, when the desktop made it (and it isn't just home).
    if (documents_ && isFolder(*documents_))
        return *documents_;
    if (isFolder(home_))
        return home_;
    return std::filesystem::path("/");
}

void PanelFolders::remember(const std::string& kind, const std::filesystem::path& chosen, bool chosenIsFolder) {
    // Choosing the file /a/b.txt records /a.
    const std::filesystem::path folder = chosenIsFolder ? chosen : chosen.parent_path();
    if (folder.is_absolute())
        last_[kind] = folder;
}

} // namespace qm::kit
