#pragma once

#include "Hosting/FTPClient.hpp"
#include "ReleaseCore/Records/FTPUploadSettings.hpp"

#include <optional>
#include <stop_token>
#include <string>
#include <vector>

namespace qm {

/// The App Settings connection test for FTP: lists the folders an upload would use, writing nothing.
struct FTPConnectionCheck {
    struct Folder {
        /// Normal form; empty for the login's own folder.
        std::string path;
        /// How many entries the server listed; none when it wouldn't open the folder (the first upload makes it).
        std::optional<int> files;

        friend bool operator==(const Folder&, const Folder&) = default;
    };

    std::vector<Folder> folders;

    /// Lists the archive, "latest" and feed folders in that order, each once. Throws the client's FTPError.
    static FTPConnectionCheck run(FTPClient& client, const FTPUploadSettings& settings, std::stop_token stop = {});

    /// "Connected to <server>." and one sentence per folder, in one paragraph.
    std::string summary(const std::string& server) const;

    friend bool operator==(const FTPConnectionCheck&, const FTPConnectionCheck&) = default;
};

} // namespace qm
