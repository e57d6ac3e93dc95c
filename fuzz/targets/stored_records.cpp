// Stored records as the store reads them: the schema check, then strict decoding. A record written by an older
// or newer version, damaged on disk or edited by hand must decode or fail with an error, never crash.
// The first byte picks the record; the rest is the file's text.
#include "FuzzInput.hpp"
#include "Platform/Core/Error.hpp"
#include "Persistence/HistoryManifest.hpp"
#include "Persistence/Migrations.hpp"
#include "ReleaseCore/Records/ImportedFeed.hpp"
#include "ReleaseCore/Records/Project.hpp"
#include "ReleaseCore/Records/Release.hpp"
#include "ReleaseCore/Records/ReleaseJob.hpp"

namespace {

template <class T> void decodeStored(const std::string& text) {
    const auto checked = qm::Migrations::migrate(text, "record.json");
    const auto value = qm::json::decode<T>(qm::json::parse(checked));
    // What decodes must encode again: the store writes back what it read.
    (void)qm::json::encode(value);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0)
        return 0;
    const std::string text(qm::fuzz::text(data + 1, size - 1));
    try {
        switch (data[0] % 5) {
        case 0: decodeStored<qm::Project>(text); break;
        case 1: decodeStored<qm::Release>(text); break;
        case 2: decodeStored<qm::ReleaseJob>(text); break;
        case 3: decodeStored<qm::ImportedFeed>(text); break;
        default: decodeStored<qm::HistoryManifest>(text); break;
        }
    } catch (const qm::Error&) {
    }
    return 0;
}
