#pragma once

#include "Quillmark/Model/CloudflareKeyClaim.hpp"
#include "ReleaseCore/Records/R2UploadSettings.hpp"

#include <memory>
#include <string>

namespace qm {

/// What the Cloudflare hosting set-up hands back to the screen that opened it. Held in memory only: `secret` is
/// the upload key's secret, which goes to the keychain when a setting takes the key over.
struct R2HostingResult {
    std::string folder; ///< the absolute address of the app's upload folder
    R2UploadSettings upload;
    std::string secret;
    /// The key made by the automatic set-up; none for a key typed by hand. Compared by identity.
    std::shared_ptr<CloudflareKeyClaim> claim;

    bool operator==(const R2HostingResult&) const = default;
};

} // namespace qm
