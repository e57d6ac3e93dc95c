#pragma once

#include "Hosting/FTPDestination.hpp"
#include "Hosting/HostUploader.hpp"

namespace qm {

/// The app's entry point for putting a release's files on an FTP server: the host uploader over an FTP
/// destination. Made anew for each upload.
struct FTPUploader {
    std::shared_ptr<FTPClient> client;
    FTPUploadSettings settings;
    UploadLocation location;

    /// Blocking; throws FTPError.
    UploadReport upload(const std::vector<UploadFile>& files, const UploadEventHandler& onEvent,
                        std::stop_token stop = {}) const {
        return HostUploader<FTPDestination>{FTPDestination{client, settings, location}}.upload(files, onEvent,
                                                                                               std::move(stop));
    }
};

} // namespace qm
