#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

namespace qm {

/// What the records at a zip's end say of its listing (the central directory): how many entries it holds and
/// where it lies. Read from the last bytes of the file before anything else, so a listing too long to be read can
/// be refused unread: a zip reader loads the whole listing before it gives the first entry.
struct ZipDirectoryEnd {
    std::uint64_t entries = 0;       ///< as the end record states it
    std::uint64_t listingOffset = 0; ///< where the listing starts in the file
    std::uint64_t listingSize = 0;   ///< its length in bytes; it ends where the end records begin, or before

    /// Up to `length` bytes of the zip from `offset`; fewer only at its end.
    using ReadAt = std::function<std::string(std::uint64_t offset, std::size_t length)>;

    /// The end record of a zip of `zipSize` bytes (the last one in its final 64 KiB), and the zip64 record it
    /// points to when there is one. None when there is no end record, or it is not sound: split over several
    /// disks, its counts disagreeing, or its listing not lying before it.
    static std::optional<ZipDirectoryEnd> read(const ReadAt& readAt, std::uint64_t zipSize);

    /// The entries the listing really holds, counted header by header, but no further than `limit` + 1: the end
    /// record's count is only a claim, and what reads the listing goes by its size. None when the listing is not
    /// sound (a header out of place, or one running past the listing's end).
    std::optional<std::uint64_t> countListing(const ReadAt& readAt, std::uint64_t limit) const;
};

} // namespace qm
