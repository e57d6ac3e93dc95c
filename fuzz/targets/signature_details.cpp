// The text `codesign --display --verbose` prints, and the entitlements it writes.
#include "BundleInspection/SignatureDetails.hpp"
#include "FuzzInput.hpp"
#include "Platform/Core/Error.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const auto parts = qm::fuzz::fields(qm::fuzz::text(data, size));
    std::optional<qm::Bytes> entitlements;
    if (parts.size() > 1)
        entitlements = qm::Bytes(parts[1].begin(), parts[1].end());
    try {
        (void)qm::SignatureDetails::parse(parts[0], entitlements);
    } catch (const qm::Error&) {
    }
    return 0;
}
