// The records at a zip's end, read before a history file's listing is: whatever they say, reading them and
// counting the listing they point to stays within the file and stops one entry past the limit.
#include "FuzzInput.hpp"
#include "Platform/Zip/ZipDirectoryEnd.hpp"

#include <cstdio>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const auto zip = qm::fuzz::text(data, size);
    const qm::ZipDirectoryEnd::ReadAt readAt = [zip](std::uint64_t offset, std::size_t length) {
        if (offset > zip.size())
            return std::string();
        return std::string(zip.substr(static_cast<std::size_t>(offset), length));
    };
    const auto end = qm::ZipDirectoryEnd::read(readAt, zip.size());
    if (!end)
        return 0;
    if (end->listingOffset > zip.size() || end->listingSize > zip.size() - end->listingOffset) {
        std::fprintf(stderr, "the listing lies outside the file\n");
        std::abort();
    }
    constexpr std::uint64_t limit = 50;
    if (const auto counted = end->countListing(readAt, limit); counted && *counted > limit + 1) {
        std::fprintf(stderr, "counted past the limit\n");
        std::abort();
    }
    return 0;
}
