/*
 * Copies the chosen settings into the variant, so a host keeps its answers even if the project
 * changes afterwards.
 */
#include "Quillmark/Model/UploadHost.hpp"

namespace qm {

std::optional<UploadHost> UploadHost::of(const Project& project) {
    if (project.r2)
        return cloudflare(*project.r2);
    if (project.ftp)
        return ftp(*project.ftp);
    return std::nullopt;
}

bool UploadHost::automatic() const {
    // The lambda is compiled for both alternatives, so a settings type added to the variant needs
    // an `automatic` field too.
    return std::visit([](const auto& s) { return s.automatic; }, settings);
}

std::string UploadHost::placeName() const {
    if (const auto* f = ftpSettings())
        return f->serverDisplayName();
    return "Cloudflare";
}

} // namespace qm
