#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace qm {

/// A file as the host already has it.
struct HostedFile {
    std::int64_t length = 0;
    /// Digest text form, when the host can tell it (R2 object metadata, a hash of the downloaded file on FTP).
    std::optional<std::string> sha256;

    friend bool operator==(const HostedFile&, const HostedFile&) = default;
};

} // namespace qm
