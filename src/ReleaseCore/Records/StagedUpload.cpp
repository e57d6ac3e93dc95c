/*
 * Converts the staged release folder and its three file paths to JSON and back.
 */
#include "ReleaseCore/Records/StagedUpload.hpp"

namespace qm::json {

Json Codec<StagedUpload>::encode(const StagedUpload& staged) {
    return Writer()
        .set("folder", staged.folder)
        .set("versionedArchive", staged.versionedArchive)
        .set("latestArchive", staged.latestArchive)
        .set("appcast", staged.appcast)
        .take();
}

// The values are matched to the fields by position and all are strings, so a changed order would
// still compile but mix up the paths.
StagedUpload Codec<StagedUpload>::decode(const Json& json) {
    const Reader r(json);
    return StagedUpload{r.required<std::string>("folder"), r.required<std::string>("versionedArchive"),
                        r.required<std::string>("latestArchive"), r.required<std::string>("appcast")};
}

} // namespace qm::json
