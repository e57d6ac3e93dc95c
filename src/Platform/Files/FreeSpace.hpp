#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>

namespace qm {

/// Tells how many bytes a volume can still take. An interface so that a test can put the strict boundary of a
/// free-space check exactly where it wants.
class FreeSpaceProviding {
public:
    virtual ~FreeSpaceProviding() = default;
    /// Bytes an ordinary process may still write on the volume that holds `path`; none when it can't be read.
    virtual std::optional<std::int64_t> availableBytes(const std::filesystem::path& path) const = 0;

protected:
    FreeSpaceProviding() = default;
    FreeSpaceProviding(const FreeSpaceProviding&) = default;
    FreeSpaceProviding& operator=(const FreeSpaceProviding&) = default;
};

/// The volume's own answer through statvfs: the blocks free to unprivileged users times the fragment size.
class VolumeFreeSpace final : public FreeSpaceProviding {
public:
    std::optional<std::int64_t> availableBytes(const std::filesystem::path& path) const override;
};

} // namespace qm
