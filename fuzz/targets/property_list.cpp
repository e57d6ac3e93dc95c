// XML and binary property lists from built apps, archives and export options.
#include "FuzzInput.hpp"
#include "Platform/Core/Error.hpp"
#include "Platform/Plist/PlistSerialization.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    try {
        const auto value = qm::PlistSerialization::read(qm::fuzz::text(data, size));
        // What was read can be written in both forms.
        (void)qm::PlistSerialization::xml(value);
        (void)qm::PlistSerialization::binary(value);
    } catch (const qm::Error&) {
    }
    return 0;
}
