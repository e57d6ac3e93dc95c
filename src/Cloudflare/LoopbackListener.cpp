/*
 * Receives one HTTP redirect on a loopback socket and hands its query to a waiting thread. bind()
 * opens the socket, and the constructor starts the one thread that runs serve(). That thread
 * passes the bytes of each readable connection to reply(), which parses the request line and
 * compares the state, and an accepted answer goes through finish() to the thread blocked in
 * waitForAnswer(). mutex_ guards finished_ and answer_, while stopMutex_ guards only the shutdown.
 * stop() wakes the poll through wakeFd_ and joins the thread before it closes the socket.
 */
#include "Cloudflare/LoopbackListener.hpp"

#include "Platform/Text/Text.hpp"
#include "Platform/Url/Url.hpp"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>
#include <vector>

namespace qm {

namespace {

// The most bytes one recv takes. The answer rests on the first read of a connection; later bytes
// are only drained.
constexpr std::size_t receiveLimit = 16384;

/// The length of the line break that starts at `i`, or 0: LF, VT, FF, CR (CR LF counts as one), U+0085,
/// U+2028 and U+2029.
std::size_t lineBreakAt(std::string_view s, std::size_t i) {
    // Plain char may be signed, and then a byte such as 0xC2 would be negative and match none of
    // the multi-byte cases below.
    const auto c = static_cast<unsigned char>(s[i]);
    if (c == '\r')
        return i + 1 < s.size() && s[i + 1] == '\n' ? 2 : 1;
    if (c == '\n' || c == '\v' || c == '\f')
        return 1;
    if (c == 0xC2 && i + 1 < s.size() && static_cast<unsigned char>(s[i + 1]) == 0x85)
        return 2;
    if (c == 0xE2 && i + 2 < s.size() && static_cast<unsigned char>(s[i + 1]) == 0x80 &&
        (static_cast<unsigned char>(s[i + 2]) == 0xA8 || static_cast<unsigned char>(s[i + 2]) == 0xA9))
        return 3;
    return 0;
}

/// The first non-empty line.
std::string_view requestLine(std::string_view text) {
    // `start` marks the current line's first byte. For "\r\nGET /x" the break at 0 has length 2
    // and ends an empty line, so start moves to 2 and the rest is returned, even without a closing
    // break.
    std::size_t start = 0;
    for (std::size_t i = 0; i < text.size();) {
        const std::size_t length = lineBreakAt(text, i);
        if (length == 0) {
            ++i;
            continue;
        }
        if (i > start)
            return text.substr(start, i - start);
        i += length;
        start = i;
    }
    return text.substr(start);
}

// Text that can't be percent-decoded is kept as it came, so one malformed escape doesn't reject
// the whole request.
std::string decodedOrRaw(std::string_view text) {
    if (auto decoded = Url::percentDecode(text))
        return *decoded;
    return std::string(text);
}

std::string responseText(bool success) {
    // The conditional yields a temporary in both cases, and binding it to a const reference keeps
    // it alive to the end of the function. Content-Length counts its bytes: 9 for "Not found".
    const std::string& body = success ? LoopbackListener::signedInPage() : std::string("Not found");
    return std::string("HTTP/1.1 ") + (success ? "200 OK" : "404 Not Found") +
           "\r\nContent-Type: text/html; charset=utf-8\r\nContent-Length: " + std::to_string(body.size()) +
           "\r\nConnection: close\r\n\r\n" + body;
}

// Call it directly after the failing system call, because any call in between may overwrite errno.
[[noreturn]] void throwErrno(const char* what) {
    throw std::system_error(errno, std::generic_category(), what);
}

} // namespace

const std::string& LoopbackListener::signedInPage() {
    static const std::string page = "<!doctype html><meta charset=utf-8><title>Quillmark</title><body style=\""
                                    "font:16px -apple-system;margin:4em;text-align:center\">You're signed in. Go "
                                    "back to Quillmark.</body>";
    return page;
}

std::optional<LoopbackListener::Parameters> LoopbackListener::parseRequestLine(std::string_view line) {
    const std::vector<std::string_view> pieces = text::nonEmptyParts(line, ' ');
    if (pieces.size() < 2 || pieces[0] != "GET")
        return std::nullopt;
    // The target in origin form ("/callback?…") or absolute form ("http://127.0.0.1:8976/callback?…").
    const std::string_view target = pieces[1];
    std::optional<Url> url =
        target.starts_with('/') ? Url::parse("http://127.0.0.1" + std::string(target)) : Url::parse(target);
    if (!url || !url->host() || decodedOrRaw(url->path()) != "/callback")
        return std::nullopt;
    Parameters parameters;
    if (const auto& query = url->query()) {
        for (std::string_view item : text::nonEmptyParts(*query, '&')) {
            // Splitting comes before decoding, so an escaped separator stays in the value:
            // "a=b%26c" gives "b&c". Only the first "=" splits; an item without one has npos here,
            // which makes the whole item the name and the value empty.
            const std::size_t equals = item.find('=');
            std::string name = decodedOrRaw(item.substr(0, equals));
            std::string value =
                equals == std::string_view::npos ? std::string() : decodedOrRaw(item.substr(equals + 1));
            parameters.emplace(std::move(name), std::move(value)); // the first value of a name wins
        }
    }
    return parameters;
}

LoopbackListener::Reply LoopbackListener::reply(std::string_view received, std::string_view expectedState) {
    std::optional<Parameters> parameters = parseRequestLine(requestLine(received));
    // A missing state counts like a wrong one: both get the 404 page and leave the waiter waiting.
    const bool success =
        parameters && !parameters->empty() && parameters->contains("state") && parameters->at("state") == expectedState;
    Reply r{responseText(success), std::nullopt};
    if (success)
        r.accepted = std::move(parameters);
    return r;
}

std::unique_ptr<LoopbackListener> LoopbackListener::bind(std::uint16_t port, std::string expectedState) {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        throwErrno("socket");
    // Without it the fixed port sits in TIME_WAIT after a sign-in, and the next sign-in would move elsewhere.
    const int on = 1;
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on) != 0 ||
        ::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 || ::listen(fd, 16) != 0 ||
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        // Saved first, because close() may change errno.
        const int error = errno;
        ::close(fd);
        // One label covers all four calls above; the error code tells them apart.
        throw std::system_error(error, std::generic_category(), "bind");
    }
    // getsockname has filled in the real port, which matters when `port` was 0. From here the
    // listener owns fd, and its constructor closes it if it fails.
    return std::unique_ptr<LoopbackListener>(
        new LoopbackListener(fd, ntohs(address.sin_port), std::move(expectedState)));
}

LoopbackListener::LoopbackListener(int socket, std::uint16_t port, std::string expectedState)
    : socket_(socket), wakeFd_(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)), port_(port),
      expectedState_(std::move(expectedState)) {
    if (wakeFd_ < 0) {
        const int error = errno;
        ::close(socket_);
        throw std::system_error(error, std::generic_category(), "eventfd");
    }
    // Started last, since serve() uses the sockets and the expected state as soon as it runs.
    server_ = std::jthread([this](std::stop_token stop) { serve(stop); });
}

LoopbackListener::~LoopbackListener() {
    stop();
    ::close(wakeFd_);
}

// Joins the server thread, so it must not be called from that thread. It doesn't end a wait in
// waitForAnswer(); finish() or the waiter's own token does that.
void LoopbackListener::stop() {
    std::lock_guard lock(stopMutex_);
    if (!server_.joinable())
        return;
    server_.request_stop();
    // The poll has no timeout and doesn't see the stop token, so only this write to the eventfd
    // wakes it.
    const std::uint64_t one = 1;
    (void)!::write(wakeFd_, &one, sizeof one);
    // The join comes before the close, so the thread never polls a descriptor number that the
    // system may already have given to something else.
    server_.join();
    ::close(socket_);
}

void LoopbackListener::serve(std::stop_token stop) {
    // One thread serves every connection: each is answered once its first bytes arrive, so a browser's idle
    // pre-connection never holds up the connection that carries the redirect.
    std::vector<int> connections;
    while (!stop.stop_requested()) {
        // Slot 0 is the wake-up, slot 1 the listening socket, and connections start at 2; the
        // checks below depend on this order.
        std::vector<pollfd> fds{{wakeFd_, POLLIN, 0}, {socket_, POLLIN, 0}};
        for (int c : connections)
            fds.push_back({c, POLLIN, 0});
        if (::poll(fds.data(), fds.size(), -1) < 0) {
            if (errno == EINTR)
                continue;
            break;
        }
        if (fds[0].revents != 0)
            break;
        std::vector<int> open;
        for (std::size_t i = 2; i < fds.size(); ++i) {
            if (fds[i].revents == 0) {
                open.push_back(fds[i].fd);
                continue;
            }
            char buffer[receiveLimit];
            // A hang-up or error also sets revents. recv then gives 0 or -1, the text counts as
            // empty, and the reply is the 404.
            const ssize_t n = ::recv(fds[i].fd, buffer, sizeof buffer, MSG_DONTWAIT);
            Reply r = reply(std::string_view(buffer, n > 0 ? static_cast<std::size_t>(n) : 0), expectedState_);
            // The reply is a few hundred bytes: it fits the socket's buffer, so this never waits on the peer.
            (void)!::send(fds[i].fd, r.response.data(), r.response.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
            ::shutdown(fds[i].fd, SHUT_WR);
            // Reading what is left lets the close end with FIN rather than a reset that could discard the reply.
            while (::recv(fds[i].fd, buffer, sizeof buffer, MSG_DONTWAIT) > 0) {
            }
            ::close(fds[i].fd);
            // The loop goes on after an accepted redirect, so later connections still get a page,
            // but finish() ignores their answers.
            if (r.accepted)
                finish(std::move(r.accepted));
        }
        if (fds[1].revents & POLLIN) {
            // A new connection is polled from the next round on, because `fds` was built before it
            // existed.
            const int c = ::accept4(socket_, nullptr, nullptr, SOCK_CLOEXEC);
            if (c >= 0)
                open.push_back(c);
        }
        connections = std::move(open);
    }
    for (int c : connections)
        ::close(c);
}

std::optional<LoopbackListener::Parameters> LoopbackListener::waitForAnswer(std::stop_token stop) {
    std::unique_lock lock(mutex_);
    // False only when `stop` was requested first. The wait tests finished_ before it blocks, so an
    // answer that came earlier isn't missed.
    changed_.wait(lock, stop, [this] { return finished_; });
    if (!finished_) {
        finished_ = true; // a cancelled wait takes no later answer
        answer_.reset();
    }
    return answer_;
}

void LoopbackListener::finish(std::optional<Parameters> answer) {
    {
        // The lock ends before the notification, so the woken waiter can take the mutex at once.
        std::lock_guard lock(mutex_);
        if (finished_)
            return;
        finished_ = true;
        answer_ = std::move(answer);
    }
    changed_.notify_all();
}

} // namespace qm
