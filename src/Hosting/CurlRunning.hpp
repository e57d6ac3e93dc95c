#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <stop_token>
#include <string>
#include <vector>

namespace qm {

/// The outcome of one finished curl run.
struct CurlResult {
    /// curl's exit status (0 is success).
    std::int32_t status = 0;
    /// Everything curl wrote to standard error, in arrival order, as UTF-8 (invalid bytes replaced): warnings and
    /// progress-bar redraws included. The message for users comes from curlErrorMessage.
    std::string errorText;

    friend bool operator==(const CurlResult&, const CurlResult&) = default;
};

/// Receives each non-empty chunk of curl's standard output as raw bytes.
using CurlOutputHandler = std::function<void(const std::uint8_t* data, std::size_t size)>;
/// Receives each non-empty chunk of curl's standard error as UTF-8 text.
using CurlErrorHandler = std::function<void(const std::string& text)>;

/// Runs the system's curl once per call. The FTP client's only way to a server.
class CurlRunning {
public:
    virtual ~CurlRunning() = default;

    /// Runs curl with `arguments` (passed unchanged; the executable is not among them) and writes `config` to its
    /// standard input (the caller passes "--config" "-"). The handlers run on the thread that reads curl's output,
    /// each with its own stream's chunks in order. A non-zero exit status is an ordinary result.
    /// Throws FTPError: curlMissing (no curl, or it couldn't start), curlStopped (a signal ended it) or
    /// network("The upload was stopped.") when `stop` was requested.
    virtual CurlResult run(const std::vector<std::string>& arguments, const std::string& config,
                           const CurlOutputHandler& onOutput, const CurlErrorHandler& onError,
                           std::stop_token stop) = 0;

protected:
    CurlRunning() = default;
    CurlRunning(const CurlRunning&) = default;
    CurlRunning& operator=(const CurlRunning&) = default;
};

} // namespace qm
