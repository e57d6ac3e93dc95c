#pragma once

#include "Platform/Uuid/Uuid.hpp"
#include "Quillmark/Model/StagedFeed.hpp"

#include <optional>

namespace qm {

/// The screen a project shows: a job's progress, a release's upload, a staged feed's upload, or its home.
struct ProjectScreen {
    enum class Kind { progress, upload, feedUpload, home };

    Kind kind = Kind::home;
    /// The job (progress) or the release (upload); none for the other screens.
    std::optional<Uuid> id;
    std::optional<StagedFeed> feed; ///< feedUpload only

    static ProjectScreen progress(const Uuid& jobID) { return {Kind::progress, jobID, std::nullopt}; }
    static ProjectScreen upload(const Uuid& releaseID) { return {Kind::upload, releaseID, std::nullopt}; }
    static ProjectScreen feedUpload(StagedFeed feed) { return {Kind::feedUpload, std::nullopt, std::move(feed)}; }
    static ProjectScreen home() { return {}; }

    std::optional<Uuid> jobID() const { return kind == Kind::progress ? id : std::nullopt; }
    std::optional<Uuid> releaseID() const { return kind == Kind::upload ? id : std::nullopt; }

    friend bool operator==(const ProjectScreen&, const ProjectScreen&) = default;
};

} // namespace qm
