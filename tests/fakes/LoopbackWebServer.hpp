/*
 * Accepts loopback connections on a background thread, reads one request from each, records it and
 * sends the Response that the handler returns. The handler sees only the request; framing, partial
 * writes and closing stay in here. The accept thread sleeps on two descriptors, the listener and
 * an eventfd, and the destructor writes to the second to end it. Connections are handled on that
 * thread or on worker threads, which are kept until the destructor joins them. The recorded
 * requests are shared by all these threads and the test, under the mutex.
 */
#pragma once

#include <algorithm>
#include <arpa/inet.h>
#include <cctype>
#include <netinet/in.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <functional>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

namespace qm::fakes {

/// A small HTTP/1.1 server on 127.0.0.1 and a port the system chooses, for tests. Each connection carries one
/// request (Content-Length bodies only) and is closed after the answer. Requests are recorded in order. Connections
/// are served one at a time, or each on a thread of its own (`Serving::concurrently`: the handler must then be
/// thread-safe, and may hold one answer until other requests arrive).
class LoopbackWebServer final {
public:
    struct Request {
        std::string method;
        std::string target; ///< path and query as sent
        std::vector<std::pair<std::string, std::string>> headers;
        std::string body;

        /// The first header of that name, compared without regard to ASCII case.
        std::optional<std::string> header(std::string_view name) const {
            for (const auto& [n, v] : headers)
                if (n.size() == name.size() && std::equal(n.begin(), n.end(), name.begin(), [](char a, char b) {
                        // tolower is undefined for negative values other than EOF, which a plain
                        // char can hold, hence the casts.
                        return std::tolower(static_cast<unsigned char>(a)) ==
                               std::tolower(static_cast<unsigned char>(b));
                    }))
                    return v;
            // Unlike an empty string, this tells a header that is missing from one sent without a
            // value.
            return std::nullopt;
        }
    };

    // handle() adds Content-Length and "Connection: close" after these headers, so a handler fills
    // in only what is special to its answer.
    struct Response {
        int status = 200;
        std::string body;
        std::vector<std::pair<std::string, std::string>> headers;
        /// A lost answer: only this many bytes of it are written before the connection closes (0: none at all).
        std::optional<std::size_t> cutAfter{};
    };

    using Handler = std::function<Response(const Request&)>;
    enum class Serving { oneAtATime, concurrently };

    explicit LoopbackWebServer(Handler handler, Serving serving = Serving::oneAtATime)
        : handler_(std::move(handler)), serving_(serving) {
        socket_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        // The braces zero the address, so its port is 0 and the system picks a free one, which
        // getsockname reads back.
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        if (socket_ < 0 || ::bind(socket_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
            ::listen(socket_, 64) != 0 || ::getsockname(socket_, reinterpret_cast<sockaddr*>(&address), &length) != 0)
            throw std::runtime_error("The test web server couldn't listen.");
        port_ = ntohs(address.sin_port);
        wake_ = ::eventfd(0, EFD_CLOEXEC);
        // Started last: serve() polls both socket_ and wake_ from its first step.
        thread_ = std::thread([this] { serve(); });
    }

    // The order matters. Once the accept thread is joined nothing adds to workers_, so the loop
    // over it needs no lock, and the descriptors are closed only when no thread uses them. A
    // handler that is still holding an answer must be let go first, or a join here waits for it.
    ~LoopbackWebServer() {
        // An eventfd takes an 8-byte integer. The count is never read back, so the descriptor
        // stays readable and the wake-up can't be missed, even if serve() is busy when it is
        // written.
        const std::uint64_t one = 1;
        (void)!::write(wake_, &one, sizeof one);
        thread_.join();
        for (auto& worker : workers_)
            worker.join();
        ::close(socket_);
        ::close(wake_);
    }

    LoopbackWebServer(const LoopbackWebServer&) = delete;
    LoopbackWebServer& operator=(const LoopbackWebServer&) = delete;

    std::uint16_t port() const { return port_; }
    /// "http://127.0.0.1:<port>"
    std::string base() const { return "http://127.0.0.1:" + std::to_string(port_); }

    std::vector<Request> requests() const {
        std::lock_guard lock(mutex_);
        return requests_;
    }

    // Codes without a case get a filler phrase, so 503 goes out as "HTTP/1.1 503 Status".
    static std::string reason(int status) {
        switch (status) {
        case 200:
            return "OK";
        case 302:
            return "Found";
        case 400:
            return "Bad Request";
        case 401:
            return "Unauthorized";
        case 403:
            return "Forbidden";
        case 404:
            return "Not Found";
        case 409:
            return "Conflict";
        case 412:
            return "Precondition Failed";
        case 429:
            return "Too Many Requests";
        case 500:
            return "Internal Server Error";
        default:
            return "Status";
        }
    }

private:
    void serve() {
        while (true) {
            pollfd fds[2] = {{wake_, POLLIN, 0}, {socket_, POLLIN, 0}};
            if (::poll(fds, 2, -1) < 0)
                continue;
            // Looked at before the listener, so stopping wins over connections that are still
            // waiting to be accepted.
            if (fds[0].revents != 0)
                return;
            const int c = ::accept4(socket_, nullptr, nullptr, SOCK_CLOEXEC);
            if (c < 0)
                continue;
            if (serving_ == Serving::concurrently) {
                // The worker takes over the connection and closes it itself, which is why the loop
                // skips the code below. Finished threads stay in the list until the destructor
                // joins them.
                workers_.emplace_back([this, c] {
                    handle(c);
                    ::close(c);
                });
                continue;
            }
            handle(c);
            ::close(c);
        }
    }

    // Reads until the request is complete, then records, answers and ends the sending side. If the
    // client closes, fails or falls silent too early, it returns with nothing recorded; the caller
    // closes the socket in either case.
    void handle(int c) {
        std::string data;
        char buffer[65536];
        std::size_t headerEnd = std::string::npos;
        std::size_t contentLength = 0;
        Request request;
        while (true) {
            pollfd p{c, POLLIN, 0};
            // Each wait for data lasts at most 10 seconds, so a stalled client can't block the
            // thread, and with it the destructor, for good.
            if (::poll(&p, 1, 10000) <= 0)
                return; // a client that sends nothing gets nothing
            const ssize_t n = ::recv(c, buffer, sizeof buffer, 0);
            if (n <= 0)
                return;
            data.append(buffer, static_cast<std::size_t>(n));
            // The head is parsed once, when its blank line first turns up; after that headerEnd is
            // set and further reads only add to the body.
            if (headerEnd == std::string::npos) {
                headerEnd = data.find("\r\n\r\n");
                if (headerEnd != std::string::npos) {
                    contentLength = parseHead(data.substr(0, headerEnd), request);
                    // As a real server does, so the client need not wait before it sends the body.
                    if (request.header("Expect") && data.size() < headerEnd + 4 + contentLength)
                        (void)!::send(c, "HTTP/1.1 100 Continue\r\n\r\n", 25, MSG_NOSIGNAL);
                }
            }
            // With a head of 60 bytes, the 4 of the blank line and Content-Length 5, the request
            // is complete at 69 bytes.
            if (headerEnd != std::string::npos && data.size() >= headerEnd + 4 + contentLength)
                break;
        }
        request.body = data.substr(headerEnd + 4, contentLength);
        {
            // The lock is released before the handler is called, so the handler can look at
            // requests() and other workers can record theirs while it waits.
            std::lock_guard lock(mutex_);
            requests_.push_back(request);
        }
        const Response response = handler_(request);
        std::string out = "HTTP/1.1 " + std::to_string(response.status) + " " + reason(response.status) + "\r\n";
        for (const auto& [n, v] : response.headers)
            out += n + ": " + v + "\r\n";
        // Counts the full body even for HEAD or an answer that is cut, so after a cut the client
        // can tell that bytes are missing.
        out += "Content-Length: " + std::to_string(response.body.size()) + "\r\nConnection: close\r\n\r\n";
        if (request.method != "HEAD")
            out += response.body;
        // The cut counts from the status line on, not from the body. The minimum keeps a limit
        // longer than the answer from padding it with zero bytes.
        if (response.cutAfter)
            out.resize(std::min(out.size(), *response.cutAfter));
        for (std::size_t sent = 0; sent < out.size();) {
            const ssize_t n = ::send(c, out.data() + sent, out.size() - sent, MSG_NOSIGNAL);
            if (n <= 0)
                break;
            sent += static_cast<std::size_t>(n);
        }
        ::shutdown(c, SHUT_WR);
    }

    // Fills in method, target and headers from the text before the blank line and gives the length
    // of the body to wait for, 0 if none is announced.
    static std::size_t parseHead(const std::string& head, Request& request) {
        std::size_t lineEnd = head.find("\r\n");
        const std::string first = head.substr(0, lineEnd);
        const auto space1 = first.find(' ');
        const auto space2 = first.find(' ', space1 + 1);
        request.method = first.substr(0, space1);
        // For "POST /upload HTTP/1.1" the spaces are at 4 and 12, so this takes 12 - 4 - 1 = 7
        // characters from 5 on: "/upload".
        request.target = first.substr(space1 + 1, space2 - space1 - 1);
        std::size_t contentLength = 0;
        while (lineEnd != std::string::npos) {
            const std::size_t start = lineEnd + 2;
            // Moves on before the line is examined, so skipping a line without a colon still makes
            // progress. The last line has no break after it, and npos ends the loop.
            lineEnd = head.find("\r\n", start);
            const std::string line =
                head.substr(start, lineEnd == std::string::npos ? std::string::npos : lineEnd - start);
            const auto colon = line.find(':');
            if (colon == std::string::npos)
                continue;
            std::string value = line.substr(colon + 1);
            // A value of nothing but spaces becomes empty: the search gives npos and everything is
            // erased.
            value.erase(0, value.find_first_not_of(' '));
            request.headers.emplace_back(line.substr(0, colon), value);
        }
        if (const auto length = request.header("Content-Length"))
            contentLength = std::strtoul(length->c_str(), nullptr, 10);
        return contentLength;
    }

    Handler handler_;
    Serving serving_;
    int socket_ = -1;
    int wake_ = -1;
    std::uint16_t port_ = 0;
    std::thread thread_;
    // Needs no lock: only the accept thread adds to it, and the destructor reads it after joining
    // that thread.
    std::vector<std::thread> workers_;
    mutable std::mutex mutex_;
    std::vector<Request> requests_;
};

} // namespace qm::fakes
