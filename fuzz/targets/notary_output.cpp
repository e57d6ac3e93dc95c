// What `notarytool` prints: submission and status JSON, the developer log, and error text.
#include "FuzzInput.hpp"
#include "Platform/Core/Error.hpp"
#include "Notarization/NotaryLogSummarizer.hpp"
#include "Notarization/NotarytoolService.hpp"
#include "fakes/ScriptedToolRunner.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const auto input = qm::fuzz::text(data, size);
    const auto parts = qm::fuzz::fields(input);
    const std::string out = parts[0];
    const std::string err = parts.size() > 1 ? parts[1] : std::string();
    const int exitCode = parts.size() > 2 && !parts[2].empty() ? static_cast<unsigned char>(parts[2][0]) % 3 : 0;

    qm::fakes::ScriptedToolRunner runner;
    runner.respond([&](const qm::CommandPlan&) { return qm::fakes::ScriptedToolRunner::output(exitCode, out, err); });
    qm::NotarytoolService service(runner, qm::ToolPaths("/nonexistent"));
    try {
        (void)service.submit("/nonexistent/App.zip", "profile");
    } catch (const qm::Error&) {
    }
    try {
        (void)service.fetchStatus("id", "profile");
    } catch (const qm::Error&) {
    }
    try {
        (void)service.fetchLog("id", "profile", "App");
    } catch (const qm::Error&) {
    }
    try {
        service.checkCredentials("profile");
    } catch (const qm::Error&) {
    }
    (void)qm::NotaryLogSummarizer::summarize(input, "App");
    return 0;
}
