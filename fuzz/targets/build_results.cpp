// `xcresulttool get build-results` output, turned into build issues and the build-failure problem.
#include "BuildEngine/ResultBundleIssues.hpp"
#include "FuzzInput.hpp"
#include "Platform/Core/Error.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const auto issues = qm::ResultBundleIssues::parse(qm::fuzz::text(data, size));
    (void)qm::ResultBundleIssues::problem("App", "1.0", issues, "output");
    return 0;
}
