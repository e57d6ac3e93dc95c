/*
 * Pairs a project's public addresses with local folders that stand for its FTP server's folders.
 * One function maps a single project; the other returns a callable that loads the projects from
 * the store on each call and joins their pairs in load order. Duplicates are dropped within a
 * project, not between projects.
 */
#include "Quillmark/Model/SimulatedFTPSites.hpp"

#include "Hosting/SimulatedFTP.hpp"
#include "ReleaseCore/Records/UploadLocation.hpp"

#include <algorithm>

namespace qm {

namespace fs = std::filesystem;

std::vector<SimulatedWeb::Site> simulatedFTPSites(const Project& project, const fs::path& ftpRoot) {
    const auto location = project.uploadLocation();
    if (!project.ftp || !location || project.ftp->server.starts_with("denied."))
        return {};
    const FTPUploadSettings& ftp = *project.ftp;
    const auto folder = [&](const std::string& setting) {
        return SimulatedFTP::localFolder(ftpRoot, ftp.server, setting);
    };
    // Drops the file name and keeps the slash, so a feed at updates/appcast.xml is served from
    // updates/.
    const Url feedFolder = UploadLocation::withTrailingSlash(location->feedURL.deletingLastPathComponent());
    std::vector<SimulatedWeb::Site> sites;
    // When the latest folder resolves to the archive folder, the first two candidates are equal
    // and one is kept. The feed's pair goes too if both its address and its folder match an
    // earlier one.
    for (SimulatedWeb::Site site : {SimulatedWeb::Site{location->downloadPrefix, folder(ftp.archiveFolder)},
                                    SimulatedWeb::Site{location->downloadPrefix, folder(ftp.latestFolderOrArchive())},
                                    SimulatedWeb::Site{feedFolder, folder(ftp.feedFolderOrArchive())}})
        if (std::find(sites.begin(), sites.end(), site) == sites.end())
            sites.push_back(std::move(site));
    return sites;
}

SimulatedWeb::Sites simulatedFTPSites(std::shared_ptr<FileStore> store, fs::path ftpRoot) {
    return [store = std::move(store), ftpRoot = std::move(ftpRoot)] {
        std::vector<SimulatedWeb::Site> all;
        for (const Project& project : store->loadProjects())
            for (SimulatedWeb::Site& site : simulatedFTPSites(project, ftpRoot))
                all.push_back(std::move(site));
        return all;
    };
}

} // namespace qm
