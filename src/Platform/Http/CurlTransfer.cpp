/*
 * Runs one HTTP exchange on a fresh libcurl easy handle and turns every outcome into a response or
 * a C++ exception. perform checks the address, sets up the handle and blocks in curl_easy_perform,
 * while the callbacks fill a Context that lives on perform's stack. A callback that fails stores
 * its exception there and returns a value that makes libcurl stop; perform rethrows it afterwards.
 * Because that state belongs to one call, concurrent transfers share only the global libcurl
 * set-up.
 */
#include "Platform/Http/CurlTransfer.hpp"

#include "Platform/Concurrency/CancellationError.hpp"
#include "Platform/Files/Files.hpp"
#include "Platform/Http/HTTPFetchError.hpp"
#include "Platform/Http/HTTPTransportError.hpp"
#include "Platform/Text/Counted.hpp"

#include <curl/curl.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <exception>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

namespace qm::curl {
namespace {

// Transfers may start on several threads at once, so the process-wide set-up goes through
// call_once and is finished before the first handle is made.
void initializeOnce() {
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

struct EasyDeleter {
    void operator()(CURL* handle) const { curl_easy_cleanup(handle); }
};
struct ListDeleter {
    void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};

/// Closes the file body's descriptor on every path.
class FileBody final {
public:
    explicit FileBody(const std::filesystem::path& path) : fd_(::open(path.c_str(), O_RDONLY | O_CLOEXEC)) {
        struct stat info {};
        if (fd_ < 0 || ::fstat(fd_, &info) != 0 || !S_ISREG(info.st_mode)) {
            // The error is picked before close(), which could overwrite errno. Opening a directory
            // read-only succeeds, so it is the regular-file check that turns it away, reported as
            // EISDIR.
            const int error = fd_ < 0 ? errno : EISDIR;
            // A constructor that throws never gets its destructor run, so the descriptor has to be
            // closed here.
            close();
            throw FileError("Quillmark couldn't read " + path.filename().string() + ": " + std::strerror(error));
        }
        size_ = info.st_size;
    }
    ~FileBody() { close(); }
    FileBody(const FileBody&) = delete;
    FileBody& operator=(const FileBody&) = delete;

    int fd() const { return fd_; }
    curl_off_t size() const { return size_; }

private:
    void close() {
        if (fd_ >= 0) {
            ::close(fd_);
            // Resetting to -1 makes a second close() do nothing.
            fd_ = -1;
        }
    }
    int fd_ = -1;
    curl_off_t size_ = 0;
};

/// What the C callbacks share with the transfer; no exception ever crosses libcurl.
struct Context {
    explicit Context(const Transfer& t) : transfer(t) {}
    const Transfer& transfer;
    // Borrowed from the caller's HTTPBody. onRead looks at this first, then at fileBody; with
    // neither set the upload is empty.
    const Bytes* memoryBody = nullptr;
    std::size_t memoryOffset = 0;
    int fileBody = -1;
    std::string fileName;
    HTTPResponse response;
    bool sawStatusLine = false;
    // Highest upload total passed to the progress callback, so reports only ever rise.
    curl_off_t lastReported = -1;
    std::chrono::seconds idleTimeout{60};
    // Starts at -1, which no real total equals, so the first onProgress call counts as activity
    // and starts the idle clock there.
    curl_off_t lastMoved = -1;
    std::chrono::steady_clock::time_point lastActivity = std::chrono::steady_clock::now();
    // Set by a callback just before it makes libcurl stop; perform gives it precedence over
    // libcurl's own result code.
    std::exception_ptr failure;
    // Tells a wanted early end from a real write error, since libcurl reports both as
    // CURLE_WRITE_ERROR.
    bool stoppedReading = false;
};

bool startsWith(std::string_view text, std::string_view prefix) {
    return text.substr(0, prefix.size()) == prefix;
}

std::string_view trimmedField(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) {
        text.remove_prefix(1);
    }
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r' || text.back() == '\n')) {
        text.remove_suffix(1);
    }
    return text;
}

// libcurl passes one complete header line per call, line ending included. Returning anything but
// the full byte count would abort the transfer.
size_t onHeader(char* data, size_t size, size_t count, void* user) {
    auto& context = *static_cast<Context*>(user);
    const std::string_view line(data, size * count);
    if (startsWith(line, "HTTP/")) {
        // Each status line starts a new answer (an interim 100 or a redirect): keep only the last one's fields.
        context.response.headerFields.clear();
        context.sawStatusLine = true;
    } else if (const auto colon = line.find(':'); colon != std::string_view::npos && colon > 0) {
        context.response.headerFields.emplace_back(std::string(line.substr(0, colon)),
                                                   std::string(trimmedField(line.substr(colon + 1))));
    }
    return size * count;
}

// Hands each piece of the body to onData. Exceptions must not unwind through libcurl's C frames,
// so each is turned into a count of 0, which libcurl treats as a failed write.
size_t onBody(char* data, size_t size, size_t count, void* user) {
    auto& context = *static_cast<Context*>(user);
    try {
        if (context.transfer.onData) {
            context.transfer.onData(std::string_view(data, size * count));
        }
        return size * count;
    } catch (const StopReading&) {
        context.stoppedReading = true;
        return 0;
    } catch (...) {
        context.failure = std::current_exception();
        return 0; // makes libcurl stop with a write error
    }
}

size_t onRead(char* buffer, size_t size, size_t count, void* user) {
    auto& context = *static_cast<Context*>(user);
    const std::size_t room = size * count;
    if (context.memoryBody) {
        // With a 10-byte body and room for 4, successive calls give 4, 4, 2 and then 0, which
        // means the end of the body.
        const std::size_t n = std::min(room, context.memoryBody->size() - context.memoryOffset);
        std::memcpy(buffer, context.memoryBody->data() + context.memoryOffset, n);
        context.memoryOffset += n;
        return n;
    }
    if (context.fileBody >= 0) {
        for (;;) {
            const ssize_t n = ::read(context.fileBody, buffer, room);
            if (n >= 0) {
                return static_cast<size_t>(n);
            }
            // A signal that interrupts the read before any byte arrived is no failure, so the read
            // is tried again.
            if (errno != EINTR) {
                context.failure = std::make_exception_ptr(
                    FileError("Quillmark couldn't read " + context.fileName + ": " + std::strerror(errno)));
                return CURL_READFUNC_ABORT;
            }
        }
    }
    return 0;
}

// libcurl calls this often while data moves and about once a second while nothing does, so a stop
// request or an idle line is noticed without traffic. A non-zero return aborts the transfer.
int onProgress(void* user, curl_off_t, curl_off_t downloaded, curl_off_t, curl_off_t uploaded) {
    auto& context = *static_cast<Context*>(user);
    if (context.transfer.stop.stop_requested()) {
        context.failure = std::make_exception_ptr(CancellationError());
        return 1;
    }
    // Idle means no byte moved either way; libcurl's own low-speed check averages over several seconds, so
    // this one is exact to the second it is called at.
    const auto now = std::chrono::steady_clock::now();
    // Compares for any change rather than growth, so counters that start over, as after a
    // redirect, still count as activity.
    if (downloaded + uploaded != context.lastMoved) {
        context.lastMoved = downloaded + uploaded;
        context.lastActivity = now;
    } else if (now - context.lastActivity >= context.idleTimeout) {
        context.failure = std::make_exception_ptr(
            HTTPTransportError(HTTPTransportError::Kind::timedOut,
                               "Nothing was sent or received for " +
                                   text::counted(context.idleTimeout.count(), "second", "seconds") + "."));
        return 1;
    }
    // Only uploads are reported, and only a new highest total. A download never calls progress,
    // and an upload that starts over stays silent until it passes the earlier mark.
    if (context.transfer.progress && uploaded > context.lastReported && uploaded > 0) {
        context.lastReported = uploaded;
        try {
            context.transfer.progress(static_cast<std::int64_t>(uploaded));
        } catch (...) {
            context.failure = std::current_exception();
            return 1;
        }
    }
    return 0;
}

// Folds only A to Z, independent of the locale, so "HTTPS" is accepted. perform calls this before
// it creates a handle, so another scheme is refused without any network use.
bool isWebScheme(const Url& url) {
    std::string scheme = url.scheme();
    for (char& c : scheme) {
        c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    }
    return scheme == "http" || scheme == "https";
}

HTTPTransportError::Kind kindOf(CURLcode code) {
    switch (code) {
    case CURLE_OPERATION_TIMEDOUT:
        return HTTPTransportError::Kind::timedOut;
    case CURLE_COULDNT_RESOLVE_HOST:
    case CURLE_COULDNT_RESOLVE_PROXY:
    case CURLE_COULDNT_CONNECT:
    case CURLE_SEND_ERROR:
    case CURLE_RECV_ERROR:
    case CURLE_GOT_NOTHING:
    case CURLE_PARTIAL_FILE:
        return HTTPTransportError::Kind::connection;
    case CURLE_SSL_CONNECT_ERROR:
    case CURLE_PEER_FAILED_VERIFICATION:
    case CURLE_SSL_CACERT_BADFILE:
    case CURLE_SSL_CERTPROBLEM:
    case CURLE_SSL_CIPHER:
    case CURLE_SSL_ISSUER_ERROR:
    case CURLE_SSL_PINNEDPUBKEYNOTMATCH:
    case CURLE_SSL_INVALIDCERTSTATUS:
        return HTTPTransportError::Kind::tls;
    case CURLE_UNSUPPORTED_PROTOCOL:
    case CURLE_TOO_MANY_REDIRECTS:
        return HTTPTransportError::Kind::refusedAddress;
    default:
        return HTTPTransportError::Kind::other;
    }
}

// curl_easy_setopt takes variable arguments and can't convert them, so T must be exactly what the
// option expects: long for plain numbers (hence 1L, not 1) and curl_off_t for the _LARGE options.
template <class T> void set(CURL* handle, CURLoption option, T value) {
    if (const CURLcode code = curl_easy_setopt(handle, option, value); code != CURLE_OK) {
        throw HTTPTransportError(HTTPTransportError::Kind::other, curl_easy_strerror(code));
    }
}

} // namespace

HTTPResponse perform(const Transfer& transfer) {
    const HTTPRequest& request = transfer.request;
    if (!isWebScheme(request.url)) {
        throw HTTPTransportError(HTTPTransportError::Kind::refusedAddress,
                                 "Quillmark only reads http and https addresses.");
    }
    // A stop requested beforehand ends here, before anything is opened or sent.
    if (transfer.stop.stop_requested()) {
        throw CancellationError();
    }
    initializeOnce();
    std::unique_ptr<CURL, EasyDeleter> easy(curl_easy_init());
    if (!easy) {
        throw HTTPTransportError(HTTPTransportError::Kind::other, "Quillmark couldn't start an HTTP request.");
    }
    CURL* handle = easy.get();
    Context context(transfer);
    // Starts empty, so an empty text after the transfer means libcurl gave no detail.
    char errorText[CURL_ERROR_SIZE] = {};

    set(handle, CURLOPT_ERRORBUFFER, errorText);
    set(handle, CURLOPT_URL, request.url.text().c_str());
    // Only the web: neither an address nor a redirect may make us read file:// or talk another protocol.
    set(handle, CURLOPT_PROTOCOLS_STR, "http,https");
    set(handle, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    set(handle, CURLOPT_FOLLOWLOCATION, transfer.followRedirects ? 1L : 0L);
    set(handle, CURLOPT_MAXREDIRS, 10L);
    // The signed path is the path on the wire: no "." or ".." squashing.
    set(handle, CURLOPT_PATH_AS_IS, 1L);
    set(handle, CURLOPT_USERAGENT, "Quillmark");
    set(handle, CURLOPT_NOSIGNAL, 1L);
    if (transfer.decodeContent) {
        set(handle, CURLOPT_ACCEPT_ENCODING, "");
    }
    set(handle, CURLOPT_SSL_VERIFYPEER, 1L);
    set(handle, CURLOPT_SSL_VERIFYHOST, 2L);
    if (transfer.options.certificateAuthorities) {
        set(handle, CURLOPT_CAINFO, transfer.options.certificateAuthorities->c_str());
    }
    // Idle time-outs only: a large upload on a slow line must not fail for taking long.
    const long idleSeconds =
        std::max<long>(1, static_cast<long>(std::min(request.timeout, transfer.options.idleTimeout).count()));
    // The shorter limit wins and is at least one second: 30 s in the request and 60 s in the
    // options give 30. Zero must not reach libcurl, where it means the default connect time-out
    // and no low-speed check. onProgress uses the same value.
    context.idleTimeout = std::chrono::seconds(idleSeconds);
    set(handle, CURLOPT_CONNECTTIMEOUT, idleSeconds);
    set(handle, CURLOPT_LOW_SPEED_LIMIT, 1L);
    set(handle, CURLOPT_LOW_SPEED_TIME, idleSeconds);

    set(handle, CURLOPT_HEADERFUNCTION, onHeader);
    set(handle, CURLOPT_HEADERDATA, &context);
    set(handle, CURLOPT_WRITEFUNCTION, onBody);
    set(handle, CURLOPT_WRITEDATA, &context);
    set(handle, CURLOPT_NOPROGRESS, 0L);
    set(handle, CURLOPT_XFERINFOFUNCTION, onProgress);
    set(handle, CURLOPT_XFERINFODATA, &context);

    // Declared outside the branch so that the descriptor stays open until curl_easy_perform has
    // returned.
    std::optional<FileBody> file;
    // PUT and POST go this way even without a body, announcing a length of 0. A HEAD without a
    // body uses CURLOPT_NOBODY below, because as a mere custom method libcurl would wait for a
    // body that never comes.
    const bool sendsBody = !transfer.body.isNone() || request.method == "PUT" || request.method == "POST";
    if (sendsBody) {
        curl_off_t size = 0;
        if (const auto* bytes = transfer.body.bytes()) {
            context.memoryBody = bytes;
            size = static_cast<curl_off_t>(bytes->size());
        } else if (const auto* path = transfer.body.path()) {
            file.emplace(*path);
            context.fileBody = file->fd();
            context.fileName = path->filename().string();
            // The length is fixed when the file is opened and announced to the server before any
            // of it is read.
            size = file->size();
        }
        set(handle, CURLOPT_UPLOAD, 1L);
        set(handle, CURLOPT_INFILESIZE_LARGE, size);
        set(handle, CURLOPT_READFUNCTION, onRead);
        set(handle, CURLOPT_READDATA, &context);
        set(handle, CURLOPT_UPLOAD_BUFFERSIZE, 512L * 1024L);
        // CURLOPT_UPLOAD makes libcurl send PUT; any other method, POST included, only replaces
        // the word on the request line.
        if (request.method != "PUT") {
            set(handle, CURLOPT_CUSTOMREQUEST, request.method.c_str());
        }
    } else if (request.method == "HEAD") {
        set(handle, CURLOPT_NOBODY, 1L);
    } else if (request.method != "GET") {
        set(handle, CURLOPT_CUSTOMREQUEST, request.method.c_str());
    }

    curl_slist* rawList = nullptr;
    std::unique_ptr<curl_slist, ListDeleter> headers;
    for (const auto& [name, value] : request.headerFields) {
        // "Name;" is libcurl's way of sending a field with an empty value.
        const std::string line = value.empty() ? name + ";" : name + ": " + value;
        // On failure this returns null and leaves the old list alone, so the result is kept apart
        // until checked; assigning it straight to rawList would lose the fields already added.
        curl_slist* next = curl_slist_append(rawList, line.c_str());
        if (!next) {
            curl_slist_free_all(rawList);
            throw HTTPTransportError(HTTPTransportError::Kind::other, "Quillmark couldn't build an HTTP request.");
        }
        rawList = next;
    }
    // libcurl keeps the list's address rather than a copy, so headers must own it until the
    // transfer is over.
    headers.reset(rawList);
    if (rawList) {
        set(handle, CURLOPT_HTTPHEADER, rawList);
    }

    const CURLcode code = curl_easy_perform(handle);
    // Comes before any look at the code: after a callback stopped the transfer, libcurl knows only
    // a general write or abort error, while the stored exception has the real cause.
    if (context.failure) {
        std::rethrow_exception(context.failure);
    }
    long status = 0;
    curl_easy_getinfo(handle, CURLINFO_RESPONSE_CODE, &status);
    // An end through StopReading counts as success, so the status and headers received so far are
    // returned.
    if (code != CURLE_OK && !(code == CURLE_WRITE_ERROR && context.stoppedReading)) {
        // A peer that answers something other than HTTP (HTTP/0.9 or garbage) never gives a status line.
        if ((code == CURLE_WEIRD_SERVER_REPLY || code == CURLE_UNSUPPORTED_PROTOCOL) && !context.sawStatusLine) {
            throw HTTPFetchError(HTTPFetchError::Kind::notHTTP);
        }
        // The buffer's text is more specific than the general one for the code, but libcurl
        // doesn't always fill it.
        const std::string detail = errorText[0] != '\0' ? std::string(errorText) : curl_easy_strerror(code);
        throw HTTPTransportError(kindOf(code), detail);
    }
    // Even a transfer libcurl calls successful needs a status line and a plausible status to count
    // as HTTP.
    if (!context.sawStatusLine || status < 100) {
        throw HTTPFetchError(HTTPFetchError::Kind::notHTTP);
    }
    context.response.statusCode = static_cast<int>(status);
    // A member isn't moved implicitly on return; without std::move the header fields would be
    // copied.
    return std::move(context.response);
}

} // namespace qm::curl
