/*
 * Finds a zip's listing from the records at its tail, then counts the listing's headers. read()
 * locates the end record, lets readZip64() replace its figures when a zip64 locator sits just
 * before it, and returns them only if the listing fits ahead of those records. countListing()
 * relies on that fit, so it belongs after a successful read(). All bytes come through the caller's
 * ReadAt.
 */
#include "Platform/Zip/ZipDirectoryEnd.hpp"

#include <algorithm>
#include <string_view>

namespace qm {
namespace {

constexpr std::size_t endRecordSize = 22;
constexpr std::size_t longestComment = 65535;
constexpr std::size_t zip64LocatorSize = 20;
constexpr std::size_t zip64RecordSize = 56;
constexpr std::size_t listingHeaderSize = 46;

constexpr std::string_view endSignature("PK\x05\x06", 4);
constexpr std::string_view zip64LocatorSignature("PK\x06\x07", 4);
constexpr std::string_view zip64RecordSignature("PK\x06\x06", 4);
constexpr std::string_view listingSignature("PK\x01\x02", 4);

/// The little-endian number of `width` bytes at `at`; the caller has checked they are there.
std::uint64_t number(std::string_view bytes, std::size_t at, std::size_t width) {
    std::uint64_t value = 0;
    // Goes from the highest byte down: the bytes 34 12 (hex) give 0x12, then 0x1234. The cast
    // keeps bytes from 0x80 up from being sign-extended.
    for (std::size_t i = width; i > 0; --i)
        value = (value << 8) | static_cast<unsigned char>(bytes[at + i - 1]);
    return value;
}

/// The zip64 record the locator ending just before `endOffset` points to, filled into `end`; false when it isn't
/// sound. `recordStart` becomes where it begins: the listing must end there or before.
bool readZip64(const ZipDirectoryEnd::ReadAt& readAt, std::string_view locator, std::uint64_t endOffset,
               ZipDirectoryEnd& end, std::uint64_t& recordStart) {
    const auto recordDisk = number(locator, 4, 4);
    const auto offset = number(locator, 8, 8);
    const auto disks = number(locator, 16, 4);
    if (recordDisk != 0 || disks > 1)
        return false;
    const std::uint64_t locatorOffset = endOffset - zip64LocatorSize;
    // Tested in this order because the subtraction would wrap for an offset past the locator. With
    // the locator at 1000, the largest offset that leaves room for a record is 944.
    if (offset > locatorOffset || locatorOffset - offset < zip64RecordSize)
        return false;
    const std::string record = readAt(offset, zip64RecordSize);
    if (record.size() != zip64RecordSize || !record.starts_with(zip64RecordSignature))
        return false;
    if (number(record, 16, 4) != 0 || number(record, 20, 4) != 0)
        return false;
    if (number(record, 24, 8) != number(record, 32, 8))
        return false;
    end.entries = number(record, 32, 8);
    end.listingSize = number(record, 40, 8);
    end.listingOffset = number(record, 48, 8);
    recordStart = offset;
    return true;
}

} // namespace

std::optional<ZipDirectoryEnd> ZipDirectoryEnd::read(const ReadAt& readAt, std::uint64_t zipSize) {
    if (zipSize < endRecordSize)
        return std::nullopt;
    const std::size_t tailSize =
        static_cast<std::size_t>(std::min<std::uint64_t>(zipSize, endRecordSize + longestComment));
    const std::uint64_t tailOffset = zipSize - tailSize;
    const std::string tail = readAt(tailOffset, tailSize);
    if (tail.size() != tailSize)
        return std::nullopt;
    // The last end signature wins, as zip readers take it.
    const auto at =
        std::string_view(tail).substr(0, tailSize - endRecordSize + endSignature.size()).rfind(endSignature);
    if (at == std::string_view::npos)
        return std::nullopt;
    // Whole, because the search ends where a full record still fits: in a 100-byte tail no match
    // starts after 78.
    const std::string_view record = std::string_view(tail).substr(at, endRecordSize);
    if (number(record, 4, 2) != 0 || number(record, 6, 2) != 0)
        return std::nullopt; // split over several disks
    if (number(record, 8, 2) != number(record, 10, 2))
        return std::nullopt;
    ZipDirectoryEnd end;
    end.entries = number(record, 10, 2);
    end.listingSize = number(record, 12, 4);
    end.listingOffset = number(record, 16, 4);
    const std::uint64_t endOffset = tailOffset + at;
    std::uint64_t recordStart = endOffset;
    // Without a locator the 16- and 32-bit figures above stand. With one, the zip64 record
    // replaces all three, and an unsound record refuses the zip.
    if (at >= zip64LocatorSize) {
        const std::string_view locator = std::string_view(tail).substr(at - zip64LocatorSize, zip64LocatorSize);
        if (locator.starts_with(zip64LocatorSignature) && !readZip64(readAt, locator, endOffset, end, recordStart))
            return std::nullopt;
    }
    // Compared by subtraction because offset + size could overflow with 64-bit figures. Passing
    // this also means the sum countListing() takes can't wrap.
    if (end.listingOffset > recordStart || recordStart - end.listingOffset < end.listingSize)
        return std::nullopt;
    return end;
}

std::optional<std::uint64_t> ZipDirectoryEnd::countListing(const ReadAt& readAt, std::uint64_t limit) const {
    constexpr std::size_t chunk = 64 * 1024;
    const std::uint64_t listingEnd = listingOffset + listingSize;
    std::string window;
    std::uint64_t windowStart = 0;
    std::uint64_t count = 0;
    for (std::uint64_t at = listingOffset; at < listingEnd;) {
        if (listingEnd - at < listingHeaderSize)
            return std::nullopt;
        // True on the first pass, when the window is empty, and whenever a header isn't wholly
        // inside. One starting 65500 bytes into a 65536-byte window would end at 65546, so a new
        // window starts at it.
        if (at < windowStart || at - windowStart + listingHeaderSize > window.size()) {
            window = readAt(at, static_cast<std::size_t>(std::min<std::uint64_t>(chunk, listingEnd - at)));
            windowStart = at;
            if (window.size() < listingHeaderSize)
                return std::nullopt;
        }
        const std::string_view header = std::string_view(window).substr(at - windowStart, listingHeaderSize);
        if (!header.starts_with(listingSignature))
            return std::nullopt;
        // Variable parts follow the fixed 46 bytes: a 9-byte name with nothing else makes 55.
        const std::uint64_t length =
            listingHeaderSize + number(header, 28, 2) + number(header, 30, 2) + number(header, 32, 2);
        // Keeps `at` from passing listingEnd, which the unsigned subtractions in this loop depend
        // on.
        if (listingEnd - at < length)
            return std::nullopt;
        at += length;
        // With a limit of 100, the 101st header ends the loop and 101 is returned; headers after
        // it go unchecked.
        if (++count > limit)
            break;
    }
    return count;
}

} // namespace qm
