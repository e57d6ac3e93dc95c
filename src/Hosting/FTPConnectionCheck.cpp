/*
 * Asks the client to list each distinct folder an upload would use, then words the counts as one
 * paragraph. run does all the contact with the server; summary only reads the stored folders. An
 * error thrown by listFolder leaves run at once, so a partial check is never returned.
 */
#include "Hosting/FTPConnectionCheck.hpp"

#include "Platform/Text/Counted.hpp"
#include "Platform/Text/Isolation.hpp"
#include "Platform/Text/Sentence.hpp"

#include <algorithm>

namespace qm {

FTPConnectionCheck FTPConnectionCheck::run(FTPClient& client, const FTPUploadSettings& settings, std::stop_token stop) {
    std::vector<std::string> paths;
    for (const auto& setting :
         {settings.archiveFolder, settings.latestFolderOrArchive(), settings.feedFolderOrArchive()}) {
        std::string folder = FTPUploadSettings::folder(setting);
        // The comparison uses the result of folder(), not the raw setting, and a repeated folder
        // keeps its first position.
        if (std::find(paths.begin(), paths.end(), folder) == paths.end())
            paths.push_back(std::move(folder));
    }
    FTPConnectionCheck check;
    for (const auto& path : paths) {
        const auto names = client.listFolder(path, stop);
        check.folders.push_back({path, names ? std::optional<int>(static_cast<int>(names->size())) : std::nullopt});
    }
    return check;
}

std::string FTPConnectionCheck::summary(const std::string& server) const {
    std::string text = text::sentence("Connected to {}.", server);
    for (const auto& folder : folders) {
        text += ' ';
        text += folder.path.empty() ? "The login's own folder" : text::isolatedPath(folder.path);
        // An absent count and a count of 0 differ: an opened but empty folder takes the other
        // branch.
        if (!folder.files) {
            text += " isn't there yet; the first upload makes it.";
        } else {
            text += " has " + text::counted(*folder.files, "file", "files") + ".";
        }
    }
    return text;
}

} // namespace qm
