#pragma once

#include <filesystem>
#include <stop_token>

namespace qm {

/// Stapling Apple's ticket and asking Gatekeeper. Each operation throws NotaryError of kind other when it fails.
class Stapling {
public:
    virtual ~Stapling() = default;

    virtual void staple(const std::filesystem::path& item, std::stop_token stop = {}) = 0;
    virtual void validateStaple(const std::filesystem::path& item, std::stop_token stop = {}) = 0;
    /// Gatekeeper's verdict on an app (isDiskImage false) or a disk image (true).
    virtual void assess(const std::filesystem::path& item, bool isDiskImage, std::stop_token stop = {}) = 0;

protected:
    Stapling() = default;
    Stapling(const Stapling&) = default;
    Stapling& operator=(const Stapling&) = default;
};

} // namespace qm
