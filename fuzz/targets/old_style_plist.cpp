// A hand-edited project.pbxproj or any property list in the old text form, through the one entry point that
// picks the form from the first bytes.
#include "FuzzInput.hpp"
#include "Platform/Core/Error.hpp"
#include "Platform/Plist/PlistReader.hpp"
#include "Platform/Plist/PlistSerialization.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    try {
        const auto node = qm::PlistReader::read(qm::fuzz::text(data, size));
        (void)node.toPlistValue();
    } catch (const qm::Error&) {
    }
    return 0;
}
