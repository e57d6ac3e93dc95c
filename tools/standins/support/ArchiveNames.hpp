#pragma once

#include <string>

struct archive_entry;

namespace qm::standins {

/// libarchive converts entry names through the locale's character set, and in the C locale a name that isn't
/// ASCII can't be converted at all. The stand-ins read and write names as UTF-8, as the real tools do,
/// whatever locale they were started in. Safe to call more than once.
void useUtf8Names();

/// The entry's name as UTF-8. Throws StandinError for an entry without a name: it is refused, never read as
/// an empty or missing name.
std::string entryName(archive_entry* entry);

} // namespace qm::standins
