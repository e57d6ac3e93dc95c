// Anyone's live feed: the reader must answer with items or an error, never crash or hang, and read each item
// as it would read that item's text alone.
#include "Appcast/AppcastImportError.hpp"
#include "Appcast/AppcastImporter.hpp"
#include "FuzzInput.hpp"
#include "Platform/Core/Error.hpp"
#include "Platform/Text/Text.hpp"

#include <chrono>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const auto bytes = qm::fuzz::text(data, size);
    try {
        const auto parsed = qm::AppcastImporter::parse(bytes);
        // The items a feed's one pass reads must be exactly those that reading each cut item on its own gives.
        if (qm::text::isValidUtf8(bytes)) {
            std::vector<qm::ImportedItem> alone;
            for (const auto span : qm::AppcastImporter::itemSpans(bytes))
                if (auto item = qm::AppcastImporter::parseItem(std::string(span), parsed.namespaces))
                    alone.push_back(std::move(*item));
            if (alone != parsed.items)
                __builtin_trap();
        }
    } catch (const qm::Error&) {
    }
    try {
        const qm::Bytes raw(data, data + size);
        (void)qm::AppcastImporter::importedFeed(raw, std::string("https://example.com/appcast.xml"),
                                                qm::Timestamp{std::chrono::milliseconds{1'700'000'000'000}});
    } catch (const qm::Error&) {
    }
    return 0;
}
