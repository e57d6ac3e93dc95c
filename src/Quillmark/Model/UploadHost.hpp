#pragma once

#include "ReleaseCore/Records/FTPUploadSettings.hpp"
#include "ReleaseCore/Records/Project.hpp"
#include "ReleaseCore/Records/R2UploadSettings.hpp"

#include <optional>
#include <string>
#include <variant>

namespace qm {

/// Where a project's files go: its Cloudflare R2 bucket or its FTP server. R2 wins when a project has both.
struct UploadHost {
    std::variant<R2UploadSettings, FTPUploadSettings> settings;

    static UploadHost cloudflare(R2UploadSettings r2) { return {std::move(r2)}; }
    static UploadHost ftp(FTPUploadSettings ftp) { return {std::move(ftp)}; }
    /// The project's host; none when it has neither R2 nor FTP settings (uploads are done by hand).
    static std::optional<UploadHost> of(const Project& project);

    const R2UploadSettings* r2() const { return std::get_if<R2UploadSettings>(&settings); }
    const FTPUploadSettings* ftpSettings() const { return std::get_if<FTPUploadSettings>(&settings); }
    /// Whether each new release goes up by itself.
    bool automatic() const;
    /// How notifications name the place: "Cloudflare", or the FTP server with ":" and its port when one is set.
    std::string placeName() const;

    bool operator==(const UploadHost&) const = default;
};

} // namespace qm
