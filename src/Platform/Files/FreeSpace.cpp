#include "Platform/Files/FreeSpace.hpp"

#include <sys/statvfs.h>

#include <limits>

namespace qm {

std::optional<std::int64_t> VolumeFreeSpace::availableBytes(const std::filesystem::path& path) const {
    struct statvfs info {};
    if (::statvfs(path.c_str(), &info) != 0)
        return std::nullopt;
    // f_bavail leaves out the blocks reserved for root, which a release can't use.
    const auto blocks = static_cast<unsigned long long>(info.f_bavail);
    const auto size = static_cast<unsigned long long>(info.f_frsize ? info.f_frsize : info.f_bsize);
    constexpr auto most = static_cast<unsigned long long>(std::numeric_limits<std::int64_t>::max());
    if (size != 0 && blocks > most / size)
        return std::numeric_limits<std::int64_t>::max();
    return static_cast<std::int64_t>(blocks * size);
}

} // namespace qm
