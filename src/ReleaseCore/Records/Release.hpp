#pragma once

#include "Platform/Json/Json.hpp"
#include "Platform/Time/Timestamp.hpp"
#include "Platform/Uuid/Uuid.hpp"
#include "ReleaseCore/Records/ArchiveFormat.hpp"
#include "ReleaseCore/Records/NotesFormat.hpp"
#include "ReleaseCore/Records/Track.hpp"

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qm {

/// Whether a release is listed in its feed.
enum class FeedStatus { inFeed, removed };
/// Whether a release's files were verified live on the host.
enum class UploadStatus { staged, verifiedLive };

/// "In feed" or "Removed from feed".
std::string_view title(FeedStatus status);
/// "Staged" or "Verified live".
std::string_view title(UploadStatus status);

/// The stored record of one finished release (release.json).
struct Release {
    std::int64_t schemaVersion = 1;
    Uuid id; ///< the id of the job that produced it
    Uuid projectID;
    std::string version;
    std::string build; ///< unique within the project's history; names the release's folder
    std::string notes;
    std::optional<NotesFormat> notesFormat; ///< none: plain text to the feed writer
    // The four track fields are set together by setTrack().
    std::optional<Uuid> trackID;
    std::optional<std::string> trackName;
    std::optional<std::string> channel;
    std::optional<std::string> separateFeedURL; ///< the separate feed's folder address + "appcast.xml"
    Timestamp completedAt{};
    std::string minimumSystemVersion;
    std::vector<std::string> architectures;
    ArchiveFormat format = ArchiveFormat::zip;
    std::string archiveFilename;
    std::string latestFilename;
    std::string enclosureURL;
    std::int64_t length = 0;
    std::string sha256;
    std::string edSignature;
    std::optional<std::string> notarySubmissionID;
    std::optional<std::string> sparkleVersion;
    std::optional<std::string> xcodeVersion;
    std::optional<std::string> gitBranch;
    std::optional<std::string> gitCommit;
    std::optional<bool> gitDirty;
    FeedStatus feedStatus = FeedStatus::inFeed;
    UploadStatus uploadStatus = UploadStatus::staged;
    std::optional<std::string> stagedFolder;
    std::optional<Timestamp> verifiedAt;
    /// When an automatic upload of this release began; kept until that upload has ended, so one a quit cut off is
    /// taken up again at the next start.
    std::optional<Timestamp> automaticUploadStartedAt;
    bool simulated = false;

    /// Derives trackID, trackName, channel and separateFeedURL from the track the release was made on
    /// (all four absent without a track; separateFeedURL only when the separate folder is a usable address).
    void setTrack(const std::optional<Track>& track);

    bool operator==(const Release&) const = default;
};

namespace json {
template <> struct EnumTraits<FeedStatus> {
    static constexpr std::array<std::pair<FeedStatus, std::string_view>, 2> cases{{
        {FeedStatus::inFeed, "inFeed"},
        {FeedStatus::removed, "removed"},
    }};
};
template <> struct EnumTraits<UploadStatus> {
    static constexpr std::array<std::pair<UploadStatus, std::string_view>, 2> cases{{
        {UploadStatus::staged, "staged"},
        {UploadStatus::verifiedLive, "verifiedLive"},
    }};
};
template <> struct Codec<Release> {
    static Json encode(const Release& value);
    static Release decode(const Json& json);
};
} // namespace json

} // namespace qm
