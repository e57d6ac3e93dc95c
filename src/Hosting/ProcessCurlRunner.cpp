#include "Hosting/ProcessCurlRunner.hpp"

#include "Diagnostics/Redactor.hpp"
#include "Hosting/CurlMessages.hpp"
#include "Hosting/FTPError.hpp"
#include "Platform/Concurrency/Clock.hpp"
#include "ReleaseCore/Tools/ChildProcess.hpp"
#include "ReleaseCore/Tools/ToolLaunchError.hpp"
#include "ReleaseCore/Tools/ToolOutput.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <mutex>

namespace qm {

namespace {

bool isExecutableFile(const std::string& path) {
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode) && ::access(path.c_str(), X_OK) == 0;
}

/// How many bytes at the end of `data` begin a UTF-8 sequence that the next chunk completes. A sequence cut
/// between two reads is decoded whole instead of as two replacement characters.
std::size_t unfinishedTail(const std::string& data) {
    const std::size_t size = data.size();
    for (std::size_t back = 1; back <= 3 && back <= size; ++back) {
        const auto c = static_cast<unsigned char>(data[size - back]);
        if ((c & 0xC0) == 0x80)
            continue; // a continuation byte: look further back for the lead byte
        const std::size_t needed = c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC0 ? 2 : 1;
        return needed > back ? back : 0;
    }
    return 0;
}

/// Standard error of one run: decoded chunk by chunk, collected whole under a lock, and passed on.
class ErrorCollector final {
public:
    explicit ErrorCollector(const CurlErrorHandler& onError) : onError_(onError) {}

    void append(const std::uint8_t* data, std::size_t size) {
        std::string text;
        {
            std::lock_guard lock(mutex_);
            pending_.append(reinterpret_cast<const char*>(data), size);
            const std::size_t keep = unfinishedTail(pending_);
            text = decodeUtf8Lossy(reinterpret_cast<const std::uint8_t*>(pending_.data()), pending_.size() - keep);
            pending_.erase(0, pending_.size() - keep);
            collected_ += text;
        }
        if (!text.empty() && onError_)
            onError_(text);
    }

    /// The whole text, with a sequence left unfinished at the end decoded as it is.
    std::string finish() {
        std::string text;
        {
            std::lock_guard lock(mutex_);
            text = decodeUtf8Lossy(reinterpret_cast<const std::uint8_t*>(pending_.data()), pending_.size());
            pending_.clear();
            collected_ += text;
        }
        if (!text.empty() && onError_)
            onError_(text);
        std::lock_guard lock(mutex_);
        return collected_;
    }

private:
    const CurlErrorHandler& onError_;
    std::mutex mutex_;
    std::string pending_;
    std::string collected_;
};

std::string joined(const std::vector<std::string>& parts) {
    std::string out;
    for (const auto& part : parts) {
        if (!out.empty())
            out += ' ';
        out += part;
    }
    return out;
}

} // namespace

ProcessCurlRunner::ProcessCurlRunner(std::string executable, DiagnosticLog log)
    : executable_(std::move(executable)), log_(std::move(log)), ownedClock_(std::make_unique<SystemClock>()),
      clock_(*ownedClock_) {}

ProcessCurlRunner::ProcessCurlRunner(std::string executable, DiagnosticLog log, Clock& clock)
    : executable_(std::move(executable)), log_(std::move(log)), clock_(clock) {}

ProcessCurlRunner::~ProcessCurlRunner() = default;

CurlResult ProcessCurlRunner::run(const std::vector<std::string>& arguments, const std::string& config,
                                  const CurlOutputHandler& onOutput, const CurlErrorHandler& onError,
                                  std::stop_token stop) {
    if (!isExecutableFile(executable_))
        throw FTPError::curlMissing();

    CommandPlan plan;
    plan.executable = executable_;
    plan.arguments = arguments;
    ErrorCollector errors(onError);
    ChildProcessSetup setup;
    // Nothing of the app's own environment reaches curl: no proxy, no CURL_HOME, no SSLKEYLOGFILE.
    setup.environment = {{"PATH", "/usr/bin:/bin"}, {"LANG", "en_US.UTF-8"}};
    setup.standardInput = config;
    setup.onChunk = [&](ToolStream stream, const std::uint8_t* data, std::size_t size) {
        if (stream == ToolStream::stderr)
            errors.append(data, size);
        else if (onOutput)
            onOutput(data, size);
    };

    // The configuration holds the login; only the arguments are logged.
    log_.debug("run curl " + joined(Redactor::redact(arguments)));
    ChildProcessEnd end;
    try {
        end = runChildProcess(plan, setup, clock_, std::chrono::seconds(5), stop);
    } catch (const ToolLaunchError&) {
        throw FTPError::curlMissing();
    }
    const std::string errorText = errors.finish();

    if (stop.stop_requested())
        throw FTPError::network(FTPError::uploadStopped);
    if (!end.exited) {
        log_.notice("curl was stopped by signal " + std::to_string(end.code));
        throw FTPError::curlStopped();
    }
    std::string line = "curl exited " + std::to_string(end.code);
    if (end.code != 0)
        line += ": " + Redactor::redact(curlErrorMessage(errorText));
    log_.debug(line);
    return CurlResult{end.code, errorText};
}

} // namespace qm
