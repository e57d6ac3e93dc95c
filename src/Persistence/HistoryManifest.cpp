/*
 * Translates the history manifest and its app entries to and from JSON, with the manifest's list
 * of apps relying on the codec for a single app.
 */
#include "Persistence/HistoryManifest.hpp"

namespace qm::json {

Json Codec<HistoryManifest::App>::encode(const HistoryManifest::App& app) {
    return Writer()
        .set("id", app.id)
        .set("name", app.name)
        .set("bundleIdentifier", app.bundleIdentifier)
        .set("releases", app.releases)
        .set("importedItems", app.importedItems)
        .take();
}

// The keys must match those in encode letter for letter. A key added to both later would be absent
// from files exported before, and required is given no fallback value here.
HistoryManifest::App Codec<HistoryManifest::App>::decode(const Json& j) {
    Reader r(j);
    HistoryManifest::App app;
    app.id = r.required<Uuid>("id");
    app.name = r.required<std::string>("name");
    app.bundleIdentifier = r.required<std::string>("bundleIdentifier");
    // Both counts are taken as the file states them and aren't compared with any records here.
    app.releases = r.required<std::int64_t>("releases");
    app.importedItems = r.required<std::int64_t>("importedItems");
    return app;
}

Json Codec<HistoryManifest>::encode(const HistoryManifest& manifest) {
    return Writer()
        .set("format", manifest.format)
        .set("exportedAt", manifest.exportedAt)
        .set("exportedBy", manifest.exportedBy)
        .set("apps", manifest.apps)
        .take();
}

HistoryManifest Codec<HistoryManifest>::decode(const Json& j) {
    Reader r(j);
    HistoryManifest manifest;
    // The number is only read, not compared with a supported one, so that decision is left to the
    // caller.
    manifest.format = r.required<std::int64_t>("format");
    manifest.exportedAt = r.required<Timestamp>("exportedAt");
    manifest.exportedBy = r.required<std::string>("exportedBy");
    manifest.apps = r.required<std::vector<HistoryManifest::App>>("apps");
    return manifest;
}

} // namespace qm::json
