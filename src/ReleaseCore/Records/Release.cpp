/*
 * Gives feed and upload states their display titles, copies a track's data into a release, and
 * converts releases to and from JSON. setTrack flattens the track into four optional fields, so
 * the record keeps the name and destination the track had at that moment, whatever becomes of the
 * track later. The codec carries those fields one by one and does not check that they fit
 * together.
 */
#include "ReleaseCore/Records/Release.hpp"

#include "ReleaseCore/Records/UploadLocation.hpp"

namespace qm {

// This wording is separate from the names listed in EnumTraits: removed is shown as "Removed from
// feed" but listed there as "removed".
std::string_view title(FeedStatus status) {
    return status == FeedStatus::inFeed ? "In feed" : "Removed from feed";
}

std::string_view title(UploadStatus status) {
    return status == UploadStatus::staged ? "Staged" : "Verified live";
}

void Release::setTrack(const std::optional<Track>& track) {
    // Clearing all four first keeps a second call from mixing two tracks: a release moved from a
    // channel to a separate feed would otherwise keep the old channel beside the new address.
    trackID.reset();
    trackName.reset();
    channel.reset();
    separateFeedURL.reset();
    if (!track)
        return;
    trackID = track->id;
    trackName = track->name;
    // At most one of channel and separateFeedURL ends up set. If the track is not a channel and
    // yields no location, both stay absent while trackID and trackName are still filled.
    if (track->destination.kind == TrackDestination::Case::channel) {
        channel = track->destination.value;
    } else if (auto location = track->separateLocation()) {
        separateFeedURL = location->feedURL.text();
    }
}

namespace json {

// Each key must match the one decode reads, letter for letter. A field added to Release needs an
// entry in both, or its value is lost when the record is stored and read back.
Json Codec<Release>::encode(const Release& v) {
    return Writer()
        .set("schemaVersion", v.schemaVersion)
        .set("id", v.id)
        .set("projectID", v.projectID)
        .set("version", v.version)
        .set("build", v.build)
        .set("notes", v.notes)
        .set("notesFormat", v.notesFormat)
        .set("trackID", v.trackID)
        .set("trackName", v.trackName)
        .set("channel", v.channel)
        .set("separateFeedURL", v.separateFeedURL)
        .set("completedAt", v.completedAt)
        .set("minimumSystemVersion", v.minimumSystemVersion)
        .set("architectures", v.architectures)
        .set("format", v.format)
        .set("archiveFilename", v.archiveFilename)
        .set("latestFilename", v.latestFilename)
        .set("enclosureURL", v.enclosureURL)
        .set("length", v.length)
        .set("sha256", v.sha256)
        .set("edSignature", v.edSignature)
        .set("notarySubmissionID", v.notarySubmissionID)
        .set("sparkleVersion", v.sparkleVersion)
        .set("xcodeVersion", v.xcodeVersion)
        .set("gitBranch", v.gitBranch)
        .set("gitCommit", v.gitCommit)
        .set("gitDirty", v.gitDirty)
        .set("feedStatus", v.feedStatus)
        .set("uploadStatus", v.uploadStatus)
        .set("stagedFolder", v.stagedFolder)
        .set("verifiedAt", v.verifiedAt)
        .set("automaticUploadStartedAt", v.automaticUploadStartedAt)
        .set("simulated", v.simulated)
        .take();
}

Release Codec<Release>::decode(const Json& json) {
    Reader r(json);
    // Designated initializers must follow the order in which Release declares its fields, and a
    // field left out would quietly take its default. Fields declared as std::optional are read
    // with optional, the rest with required, so a new field that older records lack cannot simply
    // be added as required.
    return Release{
        .schemaVersion = r.required<std::int64_t>("schemaVersion"),
        .id = r.required<Uuid>("id"),
        .projectID = r.required<Uuid>("projectID"),
        .version = r.required<std::string>("version"),
        .build = r.required<std::string>("build"),
        .notes = r.required<std::string>("notes"),
        .notesFormat = r.optional<NotesFormat>("notesFormat"),
        .trackID = r.optional<Uuid>("trackID"),
        .trackName = r.optional<std::string>("trackName"),
        .channel = r.optional<std::string>("channel"),
        .separateFeedURL = r.optional<std::string>("separateFeedURL"),
        .completedAt = r.required<Timestamp>("completedAt"),
        .minimumSystemVersion = r.required<std::string>("minimumSystemVersion"),
        .architectures = r.required<std::vector<std::string>>("architectures"),
        .format = r.required<ArchiveFormat>("format"),
        .archiveFilename = r.required<std::string>("archiveFilename"),
        .latestFilename = r.required<std::string>("latestFilename"),
        .enclosureURL = r.required<std::string>("enclosureURL"),
        .length = r.required<std::int64_t>("length"),
        .sha256 = r.required<std::string>("sha256"),
        .edSignature = r.required<std::string>("edSignature"),
        .notarySubmissionID = r.optional<std::string>("notarySubmissionID"),
        .sparkleVersion = r.optional<std::string>("sparkleVersion"),
        .xcodeVersion = r.optional<std::string>("xcodeVersion"),
        .gitBranch = r.optional<std::string>("gitBranch"),
        .gitCommit = r.optional<std::string>("gitCommit"),
        .gitDirty = r.optional<bool>("gitDirty"),
        .feedStatus = r.required<FeedStatus>("feedStatus"),
        .uploadStatus = r.required<UploadStatus>("uploadStatus"),
        .stagedFolder = r.optional<std::string>("stagedFolder"),
        .verifiedAt = r.optional<Timestamp>("verifiedAt"),
        .automaticUploadStartedAt = r.optional<Timestamp>("automaticUploadStartedAt"),
        .simulated = r.required<bool>("simulated"),
    };
}

} // namespace json
} // namespace qm
