#pragma once

#include "Platform/Url/Url.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qm {

/// A link a live feed makes to a file.
struct FeedReference {
    enum class Kind { archive, notes };

    Url url; ///< absolute http or https address
    Kind kind = Kind::archive;
    std::optional<std::int64_t> length;     ///< the enclosure's declared length
    std::optional<std::string> edSignature; ///< the enclosure's EdDSA signature as written

    bool operator==(const FeedReference&) const = default;
};

/// Reads the enclosures and release-notes links of a feed. Outside input: no entity is ever loaded, and a
/// document that breaks off keeps the references found before the break.
class FeedReferenceReader final {
public:
    /// References in document order, relative links read against `feedURL`, each address listed once (the first
    /// occurrence wins). Only http and https addresses count; release-notes links in CDATA sections are skipped.
    static std::vector<FeedReference> read(std::string_view feed, const Url& feedURL);
};

} // namespace qm
