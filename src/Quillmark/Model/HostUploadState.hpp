#pragma once

#include "Hosting/UploadEvent.hpp"
#include "ReleaseCore/Records/Problem.hpp"

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace qm {

/// The visible state of one upload: each file's progress, and how the upload ended.
struct HostUploadState {
    /// One file's state. Progress is kept in whole hundredths, so equal progress compares equal exactly.
    struct FileStatus {
        enum class Kind { uploading, waiting, uploaded, alreadyThere };

        Kind kind = Kind::waiting;
        int hundredths = 0; ///< uploading only: 0 to 100

        static FileStatus uploading(int hundredths) { return {Kind::uploading, hundredths}; }
        static FileStatus waiting() { return {Kind::waiting, 0}; }
        static FileStatus uploaded() { return {Kind::uploaded, 0}; }
        static FileStatus alreadyThere() { return {Kind::alreadyThere, 0}; }

        /// uploading only: the fraction sent, 0 to 1 in steps of 0.01.
        double fraction() const { return hundredths / 100.0; }

        bool operator==(const FileStatus&) const = default;
    };

    std::vector<std::string> files;           ///< names in upload order: archive, latest copy, feed
    std::map<std::string, FileStatus> status; ///< by name
    bool finished = false;                    ///< ended without a problem
    std::optional<Problem> problem;           ///< why it stopped; set only when it failed
    /// Waits for another upload of the same app to end; nothing of it has started yet.
    bool queued = false;

    /// Every file waiting, nothing finished.
    static HostUploadState starting(std::vector<std::string> names);
    /// Every file waiting behind another upload of the same app.
    static HostUploadState queuedBehindAnother(std::vector<std::string> names);

    /// Started and not ended; a queued upload isn't running yet.
    bool isRunning() const { return !finished && !problem && !queued; }

    /// Applies one progress event; a name not yet listed in `status` is added. Returns false when nothing changed
    /// (the same whole hundredth again), so a fast uploader writes at most about a hundred changes per file.
    bool apply(const UploadEvent& event);

    bool operator==(const HostUploadState&) const = default;
};

/// ⌊sent ÷ total × 100⌋ in integers, within 0 to 100; 0 when total isn't positive.
int uploadHundredths(std::int64_t sent, std::int64_t total);

} // namespace qm
