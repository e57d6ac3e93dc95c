#pragma once

#include <condition_variable>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>
#include <thread>

namespace qm {

/// The small HTTP server that receives the browser's redirect at the end of the Cloudflare sign-in.
/// It listens on 127.0.0.1 only, answers each connection with one HTTP/1.1 response and closes it, and hands
/// the query of the first redirect that carries the expected state to the one waiter. Thread-safe.
class LoopbackListener final {
public:
    using Parameters = std::map<std::string, std::string>;

    /// What one request gets: the bytes to send back, and the redirect's parameters when it is accepted.
    struct Reply {
        std::string response;
        std::optional<Parameters> accepted;
    };

    /// Binds 127.0.0.1 on `port` (0 lets the system choose) and starts serving. Throws std::system_error
    /// when the port can't be bound, for example because another process listens on it.
    static std::unique_ptr<LoopbackListener> bind(std::uint16_t port, std::string expectedState);

    ~LoopbackListener();
    LoopbackListener(const LoopbackListener&) = delete;
    LoopbackListener& operator=(const LoopbackListener&) = delete;

    /// The port the listener actually holds.
    std::uint16_t port() const { return port_; }

    /// Blocks until a good redirect arrives (its parameters), finish() is called, or `stop` is requested
    /// (none; a later redirect then changes nothing). Called at most once.
    std::optional<Parameters> waitForAnswer(std::stop_token stop);

    /// Ends the wait with the given answer; only the first call has an effect. Any thread.
    void finish(std::optional<Parameters> answer);

    /// Stops serving and closes the socket; connections not yet answered are closed. Idempotent.
    void stop();

    /// The parameters of a request line "GET /callback?… HTTP/1.1", percent-decoded, the first value of a
    /// repeated name winning; none for another method or path, or a target that doesn't read as an address.
    static std::optional<Parameters> parseRequestLine(std::string_view line);

    /// The reply to the bytes received on one connection. Pure; the entry point for outside bytes.
    static Reply reply(std::string_view received, std::string_view expectedState);

    /// The page a good redirect gets.
    static const std::string& signedInPage();

private:
    LoopbackListener(int socket, std::uint16_t port, std::string expectedState);
    void serve(std::stop_token stop);

    int socket_;
    int wakeFd_;
    std::uint16_t port_;
    std::string expectedState_;

    std::mutex mutex_;
    std::condition_variable_any changed_;
    bool finished_ = false;
    std::optional<Parameters> answer_;

    std::mutex stopMutex_;
    std::jthread server_;
};

} // namespace qm
