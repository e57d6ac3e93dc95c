// What git prints about a project's work tree: the branch (`symbolic-ref`), the commit (`rev-parse`) and the
// porcelain status. Fields: the three outputs, then one byte whose bits fail each run.
#include "FuzzInput.hpp"
#include "ProjectIntegration/GitState.hpp"
#include "fakes/ScriptedToolRunner.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    auto parts = qm::fuzz::fields(qm::fuzz::text(data, size));
    parts.resize(4);
    const unsigned failures = parts[3].empty() ? 0 : static_cast<unsigned char>(parts[3][0]);
    qm::fakes::ScriptedToolRunner runner;
    runner.respond([&](const qm::CommandPlan& plan) {
        const auto& command = plan.arguments.at(2);
        const std::size_t which = command == "symbolic-ref" ? 0 : command == "rev-parse" ? 1 : 2;
        const bool fails = (failures >> which & 1u) != 0;
        return qm::fakes::ScriptedToolRunner::output(fails ? 128 : 0, parts[which], fails ? "fatal: no" : "");
    });
    const auto state = qm::GitState::read("/nonexistent/repo", runner);
    // Whatever git printed, the answers are trimmed and an empty one reads as unknown.
    for (const auto& answer : {state.branch, state.commit})
        if (answer && (answer->empty() || answer->front() == '\n' || answer->back() == '\n'))
            __builtin_trap();
    if (state.dirty && !state.branch && !state.commit)
        __builtin_trap();
    return 0;
}
