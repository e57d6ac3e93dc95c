#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace qm {

/// Progress of an upload run, as the caller sees it.
struct UploadEvent {
    enum class Kind {
        uploading,    ///< a transfer started (sent 0) or advanced
        uploaded,     ///< the transfer finished and the local file was still the recorded one
        alreadyThere, ///< the host already holds this archive; nothing was sent
    };

    Kind kind = Kind::uploading;
    std::string filename;
    std::int64_t sent = 0;  ///< uploading only
    std::int64_t total = 0; ///< uploading only: the local file's length

    static UploadEvent uploading(std::string filename, std::int64_t sent, std::int64_t total) {
        return {Kind::uploading, std::move(filename), sent, total};
    }
    static UploadEvent uploaded(std::string filename) { return {Kind::uploaded, std::move(filename), 0, 0}; }
    static UploadEvent alreadyThere(std::string filename) { return {Kind::alreadyThere, std::move(filename), 0, 0}; }

    friend bool operator==(const UploadEvent&, const UploadEvent&) = default;
};

/// Receives every event of a run; called from the uploading thread and from the transfer's threads alike.
using UploadEventHandler = std::function<void(const UploadEvent&)>;

/// What one run did, file names in the order handled.
struct UploadReport {
    std::vector<std::string> uploaded;
    std::vector<std::string> alreadyThere;

    friend bool operator==(const UploadReport&, const UploadReport&) = default;
};

} // namespace qm
