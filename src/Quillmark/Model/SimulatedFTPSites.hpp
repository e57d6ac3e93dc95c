#pragma once

#include "Cloudflare/SimulatedWeb.hpp"
#include "Persistence/FileStore.hpp"
#include "ReleaseCore/Records/Project.hpp"

#include <filesystem>
#include <memory>
#include <vector>

namespace qm {

/// The web server behind the simulated FTP server, as a real FTP account's web server serves its folders: an app
/// with FTP settings has its server folders served at its upload location, folder for address as its uploads map
/// them (the archive and latest folders below the download prefix, the feed folder below the feed's own folder).
/// Nothing for an app without FTP settings or an upload location, or on a server that refuses every login.
std::vector<SimulatedWeb::Site> simulatedFTPSites(const Project& project, const std::filesystem::path& ftpRoot);

/// The sites of every app in the store, read afresh on each call, so a change saved in App Settings counts at once.
SimulatedWeb::Sites simulatedFTPSites(std::shared_ptr<FileStore> store, std::filesystem::path ftpRoot);

} // namespace qm
