#pragma once

#include "Diagnostics/DiagnosticLog.hpp"
#include "Hosting/CurlRunning.hpp"

#include <chrono>
#include <memory>
#include <string>

namespace qm {

class Clock;

/// Runs the system's curl as a child process through the shared process layer (runChildProcess): an environment
/// of exactly PATH=/usr/bin:/bin and LANG=en_US.UTF-8, the configuration written to standard input and closed,
/// both outputs passed on as they arrive, SIGTERM on cancellation. Standard output is never kept here, so a
/// download costs the runner no memory; standard error is collected whole. Any number of runs may go on at once.
class ProcessCurlRunner final : public CurlRunning {
public:
    static constexpr const char* systemCurl = "/usr/bin/curl";

    explicit ProcessCurlRunner(std::string executable = systemCurl, DiagnosticLog log = DiagnosticLog("ftp"));
    /// With the clock that times the grace period between SIGTERM and SIGKILL (which must outlive the runner).
    ProcessCurlRunner(std::string executable, DiagnosticLog log, Clock& clock);
    ~ProcessCurlRunner() override;

    ProcessCurlRunner(const ProcessCurlRunner&) = delete;
    ProcessCurlRunner& operator=(const ProcessCurlRunner&) = delete;

    CurlResult run(const std::vector<std::string>& arguments, const std::string& config,
                   const CurlOutputHandler& onOutput, const CurlErrorHandler& onError, std::stop_token stop) override;

    const std::string& executable() const { return executable_; }

private:
    std::string executable_;
    DiagnosticLog log_;
    std::unique_ptr<Clock> ownedClock_;
    Clock& clock_;
};

} // namespace qm
