#include "support/ArchiveNames.hpp"

#include "support/CodeSignatureManifest.hpp"

#include <archive_entry.h>

#include <clocale>

namespace qm::standins {

void useUtf8Names() {
    if (std::setlocale(LC_CTYPE, "C.UTF-8") == nullptr)
        std::setlocale(LC_CTYPE, "en_US.UTF-8");
}

std::string entryName(archive_entry* entry) {
    const char* name = archive_entry_pathname_utf8(entry);
    if (name == nullptr)
        name = archive_entry_pathname(entry);
    if (name == nullptr || *name == '\0')
        throw StandinError("refusing an entry without a name");
    return name;
}

} // namespace qm::standins
