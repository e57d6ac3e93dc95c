/*
 * Turns an imported feed and its items into JSON and back. Each encode and decode pair shares the
 * same key strings, so a key renamed on one side no longer matches the other side or JSON written
 * earlier. The feed's item list relies on the item codec for its elements.
 */
#include "ReleaseCore/Records/ImportedFeed.hpp"

namespace qm::json {

Json Codec<ImportedItem>::encode(const ImportedItem& v) {
    return Writer()
        .set("rawXML", v.rawXML)
        .set("title", v.title)
        .set("build", v.build)
        .set("shortVersion", v.shortVersion)
        .set("pubDate", v.pubDate)
        .set("notes", v.notes)
        .set("enclosureURL", v.enclosureURL)
        .set("length", v.length)
        .set("edSignature", v.edSignature)
        .set("minimumSystemVersion", v.minimumSystemVersion)
        .take();
}

ImportedItem Codec<ImportedItem>::decode(const Json& json) {
    Reader r(json);
    // Only rawXML and build are read as required, the two fields the struct holds without
    // optional. The designated initializers have to keep the struct's declaration order, or the
    // code does not compile.
    return ImportedItem{
        .rawXML = r.required<std::string>("rawXML"),
        .title = r.optional<std::string>("title"),
        .build = r.required<std::string>("build"),
        .shortVersion = r.optional<std::string>("shortVersion"),
        .pubDate = r.optional<Timestamp>("pubDate"),
        .notes = r.optional<std::string>("notes"),
        .enclosureURL = r.optional<std::string>("enclosureURL"),
        .length = r.optional<std::int64_t>("length"),
        .edSignature = r.optional<std::string>("edSignature"),
        .minimumSystemVersion = r.optional<std::string>("minimumSystemVersion"),
    };
}

Json Codec<ImportedFeed>::encode(const ImportedFeed& v) {
    return Writer()
        .set("schemaVersion", v.schemaVersion)
        .set("sourceURL", v.sourceURL)
        .set("importedAt", v.importedAt)
        .set("channelTitle", v.channelTitle)
        .set("namespaces", v.namespaces)
        .set("items", v.items)
        .take();
}

ImportedFeed Codec<ImportedFeed>::decode(const Json& json) {
    Reader r(json);
    // schemaVersion is taken over as read; no value of it selects a different decoding here.
    return ImportedFeed{
        .schemaVersion = r.required<std::int64_t>("schemaVersion"),
        .sourceURL = r.optional<std::string>("sourceURL"),
        .importedAt = r.required<Timestamp>("importedAt"),
        .channelTitle = r.optional<std::string>("channelTitle"),
        .namespaces = r.required<std::map<std::string, std::string>>("namespaces"),
        .items = r.required<std::vector<ImportedItem>>("items"),
    };
}

} // namespace qm::json
