// Anyone's live feed: the reader must answer with items or an error, never crash or hang.
#include "Appcast/AppcastImportError.hpp"
#include "Appcast/AppcastImporter.hpp"
#include "FuzzInput.hpp"
#include "Platform/Core/Error.hpp"

#include <chrono>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const auto bytes = qm::fuzz::text(data, size);
    try {
        (void)qm::AppcastImporter::parse(bytes);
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
