/*
 * Stands in for curl in tests. Answers queued with answer() are handed out by run() in the order
 * they were queued, and the arguments and config of each run are kept for calls() to return. Queue
 * an answer before the code under test starts curl, because a run takes whatever is at the front
 * at that moment.
 */
#pragma once

#include "Hosting/CurlRunning.hpp"

#include <deque>
#include <mutex>
#include <string>
#include <vector>

namespace qm::testing {

/// A curl runner that records each run and answers from a script: per run, the chunks of standard output to hand
/// over and the result.
class ScriptedCurlRunner final : public CurlRunning {
public:
    struct Answer {
        CurlResult result;
        std::vector<std::string> output;
    };
    struct Call {
        std::vector<std::string> arguments;
        std::string config;
    };

    CurlResult run(const std::vector<std::string>& arguments, const std::string& config,
                   const CurlOutputHandler& onOutput, const CurlErrorHandler& onError, std::stop_token) override {
        // With nothing queued this stays a default answer: no output chunks and a default
        // CurlResult.
        Answer answer;
        {
            // The lock ends before the handlers run, so a handler may itself call answer() or
            // calls() without deadlocking on this mutex.
            std::lock_guard lock(mutex_);
            calls_.push_back({arguments, config});
            if (!answers_.empty()) {
                answer = answers_.front();
                answers_.pop_front();
            }
        }
        for (const auto& chunk : answer.output)
            if (onOutput)
                onOutput(reinterpret_cast<const std::uint8_t*>(chunk.data()), chunk.size());
        // Error text arrives in one piece after the output, and stays in the returned result too.
        if (onError && !answer.result.errorText.empty())
            onError(answer.result.errorText);
        return answer.result;
    }

    void answer(std::int32_t status, std::string errorText = {}, std::vector<std::string> output = {}) {
        std::lock_guard lock(mutex_);
        answers_.push_back({CurlResult{status, std::move(errorText)}, std::move(output)});
    }
    std::vector<Call> calls() const {
        std::lock_guard lock(mutex_);
        return calls_;
    }

private:
    mutable std::mutex mutex_;
    std::deque<Answer> answers_;
    std::vector<Call> calls_;
};

} // namespace qm::testing
