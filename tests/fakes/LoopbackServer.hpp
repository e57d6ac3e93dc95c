/*
 * Listens on a loopback port and turns each accepted connection into one parsed request, a record
 * of it, and a call of the handler, which writes its answer straight to the socket. The
 * constructor has the listener bound and the port known before it starts the background thread, so
 * a client can connect as soon as the object exists. The handler runs on that thread, and the next
 * connection isn't accepted until it returns. The destructor joins the thread, so it waits for a
 * handler that is still running. Only the stop flag and the recorded requests are shared between
 * threads while the server runs.
 */
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <functional>
#include <map>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace qm::fakes {

/// A tiny HTTP/1.1 server on 127.0.0.1 and a port the system picks, answering each connection with a canned
/// handler, one connection at a time. It records every request it read.
class LoopbackServer final {
public:
    struct Request {
        std::string method;
        std::string target;
        std::vector<std::pair<std::string, std::string>> headers;
        std::string body;

        // Field names match without regard to case and the first match wins. A missing header
        // gives "", just as one with an empty value does.
        std::string header(const std::string& name) const {
            for (const auto& [field, value] : headers) {
                if (strcasecmp(field.c_str(), name.c_str()) == 0) {
                    return value;
                }
            }
            return "";
        }
    };

    /// One accepted connection: the request already read (body included) and the socket to answer on.
    class Connection {
    public:
        // Doesn't own the socket: serve() closes it once the handler returns, so a handler must
        // not keep the connection or its fd() for later use.
        Connection(int fd, Request request) : fd_(fd), request_(std::move(request)) {}
        const Request& request() const { return request_; }
        /// False once the peer has gone.
        bool write(std::string_view bytes) {
            while (!bytes.empty()) {
                // send may take only part of the bytes, so the loop drops what went out and offers
                // the rest. Without MSG_NOSIGNAL a peer that has gone would raise SIGPIPE, which
                // ends the process by default.
                const ssize_t n = ::send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL);
                if (n <= 0) {
                    return false;
                }
                bytes.remove_prefix(static_cast<std::size_t>(n));
            }
            return true;
        }
        /// A complete answer with Content-Length and "Connection: close".
        void respond(int status, const std::string& reason, const std::string& body,
                     const std::vector<std::pair<std::string, std::string>>& headers = {}) {
            std::string text = "HTTP/1.1 " + std::to_string(status) + " " + reason + "\r\n";
            for (const auto& [name, value] : headers) {
                text += name + ": " + value + "\r\n";
            }
            text += "Content-Length: " + std::to_string(body.size()) + "\r\nConnection: close\r\n\r\n";
            // An answer to HEAD announces the length of the body but leaves the body out: with
            // "hello" the client sees Content-Length: 5 and no bytes after the blank line.
            if (request_.method != "HEAD") {
                text += body;
            }
            write(text);
        }
        /// Waits (bounded) until the peer closes its end: a server that stalls mid-answer uses it instead of
        /// sleeping for a fixed time.
        void waitForPeerToLeave(int maxMilliseconds = 10000) {
            pollfd fd{fd_, POLLIN, 0};
            char sink[256];
            // Incoming bytes are read and thrown away. When the peer closes, poll reports the
            // socket readable and recv gives 0, which ends the loop. The limit applies to each
            // wait, so it starts again after data arrives.
            while (::poll(&fd, 1, maxMilliseconds) > 0 && ::recv(fd_, sink, sizeof sink, 0) > 0) {
            }
        }
        int fd() const { return fd_; }

    private:
        int fd_;
        Request request_;
    };

    using Handler = std::function<void(Connection&)>;

    explicit LoopbackServer(Handler handler) : handler_(std::move(handler)) {
        listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        // Port 0 lets the system pick a free one; getsockname below then writes the chosen port
        // back into the address.
        address.sin_port = 0;
        socklen_t size = sizeof address;
        if (listener_ < 0 || ::bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
            ::listen(listener_, 16) != 0 ||
            ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &size) != 0) {
            throw std::runtime_error("loopback server: can't listen");
        }
        port_ = ntohs(address.sin_port);
        // Comes last because serve() uses listener_ at once.
        thread_ = std::thread([this] { serve(); });
    }
    ~LoopbackServer() {
        // Set before the listener is shut down: the shutdown makes the blocked accept4 fail, and
        // serve() reads this flag to tell the end from a passing error.
        stopping_ = true;
        ::shutdown(listener_, SHUT_RDWR);
        // The listener is closed only after the join, so its descriptor number can't be reused for
        // something else while the thread still passes it to accept4.
        thread_.join();
        ::close(listener_);
    }
    LoopbackServer(const LoopbackServer&) = delete;
    LoopbackServer& operator=(const LoopbackServer&) = delete;

    int port() const { return port_; }
    std::string url(const std::string& path = "/") const { return "http://127.0.0.1:" + std::to_string(port_) + path; }
    std::vector<Request> requests() const {
        // Returns a copy made under the lock, so a test can look while the server thread goes on
        // recording.
        std::lock_guard lock(mutex_);
        return requests_;
    }

private:
    void serve() {
        while (!stopping_) {
            const int fd = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
            if (fd < 0) {
                if (stopping_) {
                    return;
                }
                continue;
            }
            Request request;
            // A request that breaks off before it is complete is neither recorded nor passed to
            // the handler; its connection is just closed.
            if (readRequest(fd, request)) {
                {
                    // The lock ends before the handler runs, so the handler may call requests()
                    // without a deadlock. Recording first means that a client which has its answer
                    // finds its request in the list.
                    std::lock_guard lock(mutex_);
                    requests_.push_back(request);
                }
                Connection connection(fd, request);
                handler_(connection);
            }
            ::shutdown(fd, SHUT_WR);
            ::close(fd);
        }
    }

    static bool readRequest(int fd, Request& request) {
        std::string data;
        char chunk[65536];
        std::size_t headerEnd = std::string::npos;
        // Searches all the data so far, not just the newest chunk, so a blank line split between
        // two reads is still found.
        while ((headerEnd = data.find("\r\n\r\n")) == std::string::npos) {
            const ssize_t n = ::recv(fd, chunk, sizeof chunk, 0);
            if (n <= 0) {
                return false;
            }
            data.append(chunk, static_cast<std::size_t>(n));
        }
        const std::string head = data.substr(0, headerEnd);
        // The last read may have brought the start of the body too; it is kept here and counts
        // towards the length wanted below.
        std::string rest = data.substr(headerEnd + 4);
        std::size_t lineEnd = head.find("\r\n");
        const std::string first = head.substr(0, lineEnd);
        const auto space1 = first.find(' ');
        const auto space2 = first.find(' ', space1 + 1);
        request.method = first.substr(0, space1);
        // For "GET /a HTTP/1.1" the spaces are at 3 and 6, so the target is the 2 characters from
        // 4 on: "/a".
        request.target = first.substr(space1 + 1, space2 - space1 - 1);
        std::size_t position = lineEnd == std::string::npos ? head.size() : lineEnd + 2;
        while (position < head.size()) {
            auto end = head.find("\r\n", position);
            // The head was cut off before its blank line, so its last header has no line break
            // after it and runs to the end.
            if (end == std::string::npos) {
                end = head.size();
            }
            const std::string line = head.substr(position, end - position);
            if (const auto colon = line.find(':'); colon != std::string::npos) {
                std::string value = line.substr(colon + 1);
                value.erase(0, value.find_first_not_of(' '));
                request.headers.emplace_back(line.substr(0, colon), value);
            }
            position = end + 2;
        }
        const std::string length = request.header("Content-Length");
        // Such a client may hold its body back until it is told to proceed, so this must go out
        // before the body is waited for.
        if (request.header("Expect") == "100-continue") {
            const std::string proceed = "HTTP/1.1 100 Continue\r\n\r\n";
            ::send(fd, proceed.data(), proceed.size(), MSG_NOSIGNAL);
        }
        const std::size_t wanted = length.empty() ? 0 : std::stoull(length);
        while (rest.size() < wanted) {
            const ssize_t n = ::recv(fd, chunk, sizeof chunk, 0);
            if (n <= 0) {
                return false;
            }
            rest.append(chunk, static_cast<std::size_t>(n));
        }
        // Bytes beyond Content-Length are dropped; without that header the body is empty.
        request.body = rest.substr(0, wanted);
        return true;
    }

    Handler handler_;
    int listener_ = -1;
    int port_ = 0;
    // Atomic because the destructor sets it while the server thread reads it.
    std::atomic<bool> stopping_{false};
    std::thread thread_;
    mutable std::mutex mutex_;
    std::vector<Request> requests_;
};

} // namespace qm::fakes
