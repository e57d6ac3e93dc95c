// An app's live feed read for the addresses of its files before they are moved to a new host.
#include "Cloudflare/FeedReferenceReader.hpp"
#include "FuzzInput.hpp"
#include "Platform/Core/Error.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const auto feedURL = *qm::Url::parse("https://downloads.example.com/app/appcast.xml");
    try {
        (void)qm::FeedReferenceReader::read(qm::fuzz::text(data, size), feedURL);
    } catch (const qm::Error&) {
    }
    return 0;
}
