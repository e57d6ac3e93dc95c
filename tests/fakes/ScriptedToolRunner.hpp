#pragma once

#include "ReleaseCore/Tools/ToolRunning.hpp"

#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

namespace qm::fakes {

/// A tool runner that starts nothing: it records every plan and answers from a script.
/// Answers queued with `answer` are used first, in order; after that `respond` decides (default: exit 0, no output).
class ScriptedToolRunner final : public ToolRunning {
public:
    using Responder = std::function<ToolOutput(const CommandPlan&)>;

    static ToolOutput output(int exitCode, std::string out = {}, std::string err = {}, bool timedOut = false) {
        ToolOutput o;
        o.exitCode = exitCode;
        o.stdout.assign(out.begin(), out.end());
        o.stderr.assign(err.begin(), err.end());
        o.timedOut = timedOut;
        return o;
    }

    void answer(ToolOutput o) {
        std::lock_guard lock(mutex_);
        queue_.push_back(std::move(o));
    }
    void respond(Responder r) {
        std::lock_guard lock(mutex_);
        responder_ = std::move(r);
    }

    ToolOutput run(const CommandPlan& plan, const ToolLineHandler&, std::stop_token) override {
        Responder responder;
        {
            std::lock_guard lock(mutex_);
            plans_.push_back(plan);
            if (!queue_.empty()) {
                ToolOutput o = std::move(queue_.front());
                queue_.pop_front();
                return o;
            }
            responder = responder_;
        }
        return responder ? responder(plan) : ToolOutput{};
    }

    std::vector<CommandPlan> plans() const {
        std::lock_guard lock(mutex_);
        return plans_;
    }

private:
    mutable std::mutex mutex_;
    std::deque<ToolOutput> queue_;
    Responder responder_;
    std::vector<CommandPlan> plans_;
};

} // namespace qm::fakes
