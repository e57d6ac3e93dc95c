// What `xcode-select -p`, `xcodebuild -version` and `xcodebuild -checkFirstLaunchStatus` print.
#include "BuildEngine/XcodeProbe.hpp"
#include "FuzzInput.hpp"
#include "Platform/Core/Error.hpp"
#include "fakes/ScriptedToolRunner.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const auto parts = qm::fuzz::fields(qm::fuzz::text(data, size));
    qm::fakes::ScriptedToolRunner runner;
    // Three answers are queued however many fields came in; a missing field gives empty output.
    for (std::size_t i = 0; i < 3; ++i) {
        const std::string out = i < parts.size() ? parts[i] : std::string();
        // The output's last byte picks the exit code: "1" is 49, a multiple of 7, so it exits 1,
        // while "2" exits 0. Empty output exits 0.
        const int exitCode = !out.empty() && static_cast<unsigned char>(out.back()) % 7 == 0 ? 1 : 0;
        runner.answer(qm::fakes::ScriptedToolRunner::output(exitCode, out));
    }
    (void)qm::XcodeProbe::probe(runner, qm::ToolPaths("/nonexistent"), std::nullopt);
    return 0;
}
