/*
 * Builds feed items from separate values or from a recorded release. The release form delegates to
 * the other constructor, so both fill an entry the same way, and neither checks the values.
 */
#include "Appcast/AppcastEntry.hpp"

#include <utility>

namespace qm {

AppcastEntry::AppcastEntry(std::string build, std::string shortVersion, std::string minimumSystemVersion,
                           Timestamp pubDate, std::string notes, NotesFormat notesFormat,
                           std::optional<std::string> channel, std::string enclosureURL, std::int64_t length,
                           std::string edSignature)
    : pubDate(pubDate), notes(std::move(notes)), notesFormat(notesFormat), channel(std::move(channel)),
      enclosureURL(std::move(enclosureURL)), length(length), edSignature(std::move(edSignature)),
      build_(std::move(build)), shortVersion_(std::move(shortVersion)),
      minimumSystemVersion_(std::move(minimumSystemVersion)) {}

// The release's completion time becomes the publication date. The release is only read, so the
// entry holds its own copies of the texts.
AppcastEntry::AppcastEntry(const Release& release)
    : AppcastEntry(release.build, release.version, release.minimumSystemVersion, release.completedAt, release.notes,
                   release.notesFormat.value_or(NotesFormat::plainText), release.channel, release.enclosureURL,
                   release.length, release.edSignature) {}

} // namespace qm
