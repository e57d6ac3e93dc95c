/*
 * Decides which paths, files and addresses may be handed to the desktop. mayOpenDirectly first
 * applies isAcceptablePath and then looks the file up on disk; the other two judge the text alone.
 */
#include "Quillmark/UI/Desktop/Workspace.hpp"

#include <QUrl>

#include <system_error>

namespace qm::workspace {

bool isAcceptablePath(const std::filesystem::path& path) {
    if (!path.is_absolute())
        return false;
    for (const auto& part : path)
        if (part == "..")
            return false;
    return true;
}

bool mayOpenDirectly(const std::filesystem::path& file) {
    if (!isAcceptablePath(file))
        return false;
    std::error_code error;
    // The error_code form turns a failed lookup into a refusal instead of an exception.
    const auto status = std::filesystem::status(file, error);
    if (error || !std::filesystem::is_regular_file(status))
        return false;
    using std::filesystem::perms;
    const auto execute = perms::owner_exec | perms::group_exec | perms::others_exec;
    return (status.permissions() & execute) == perms::none;
}

bool isOpenableLink(const std::string& address) {
    const QUrl url(QString::fromStdString(address), QUrl::StrictMode);
    if (!url.isValid() || url.isRelative())
        return false;
    const QString scheme = url.scheme().toLower();
    // A mailto address has no host: its recipient sits in the path, so that is what must not be
    // empty.
    if (scheme == QLatin1String("mailto"))
        return !url.path().isEmpty();
    return (scheme == QLatin1String("http") || scheme == QLatin1String("https")) && !url.host().isEmpty();
}

} // namespace qm::workspace
