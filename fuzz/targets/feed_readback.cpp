// The read-back check of a feed this program wrote, on edited and damaged copies of one.
#include "Appcast/AppcastValidationError.hpp"
#include "Appcast/AppcastValidator.hpp"
#include "FuzzInput.hpp"
#include "Platform/Core/Error.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const auto prefix = *qm::Url::parse("https://example.com/updates/");
    try {
        qm::AppcastValidator::validate(qm::fuzz::text(data, size), {"42", "43"}, prefix, "43");
    } catch (const qm::Error&) {
    }
    return 0;
}
