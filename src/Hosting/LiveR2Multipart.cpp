// The multipart upload of LiveR2Client: files above the threshold go up in parts, a few at once, with the next
// part read and hashed while the ones before are sent; at most `partsAtOnce` parts are in memory.
#include "Hosting/FileDigest.hpp"
#include "Hosting/LiveR2Client.hpp"
#include "Hosting/R2Signer.hpp"
#include "Hosting/R2XML.hpp"
#include "Platform/Concurrency/CancellationError.hpp"
#include "Platform/Crypto/Sha256.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <deque>
#include <map>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

namespace qm {
namespace {

std::string_view asText(const Bytes& bytes) {
    return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
}

std::string escaped(std::string_view text) {
    std::string result;
    for (char c : text) {
        switch (c) {
        case '&':
            result += "&amp;";
            break;
        case '<':
            result += "&lt;";
            break;
        case '>':
            result += "&gt;";
            break;
        case '"':
            result += "&quot;";
            break;
        default:
            result += c;
        }
    }
    return result;
}

/// Reads up to `count` bytes, going on after short reads; false on a read error.
bool readPart(int fd, Bytes& buffer, std::size_t count) {
    buffer.resize(count);
    std::size_t filled = 0;
    while (filled < count) {
        const ssize_t n = ::read(fd, buffer.data() + filled, count - filled);
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            return false;
        }
        if (n == 0) {
            break;
        }
        filled += static_cast<std::size_t>(n);
    }
    buffer.resize(filled);
    return true;
}

class OpenFile final {
public:
    explicit OpenFile(const std::filesystem::path& path) : fd_(::open(path.c_str(), O_RDONLY | O_CLOEXEC)) {}
    ~OpenFile() { close(); }
    OpenFile(const OpenFile&) = delete;
    OpenFile& operator=(const OpenFile&) = delete;
    int fd() const { return fd_; }
    void close() {
        if (fd_ >= 0) {
            ::close(fd_);
            fd_ = -1;
        }
    }

private:
    int fd_;
};

/// One part, read, on its way to a sender.
struct Part {
    int number = 0;
    Bytes bytes;
};

/// What the reader (the calling thread) and the senders share, under one mutex: the part buffers (a fixed
/// number, so memory is bounded), the parts read and not yet taken, the tags of the confirmed parts, the
/// progress of the parts in flight, and the first failure, which stops everything else.
class PartPipeline final {
public:
    PartPipeline(std::size_t buffers, const UploadProgress& progress) : unallocated_(buffers), progress_(progress) {}

    /// A buffer for the next part, once one is free; none once the upload has failed.
    std::optional<Bytes> buffer() {
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [&] { return failure_ || !spare_.empty() || unallocated_ > 0; });
        if (failure_) {
            return std::nullopt;
        }
        if (!spare_.empty()) {
            Bytes bytes = std::move(spare_.back());
            spare_.pop_back();
            return bytes;
        }
        --unallocated_;
        return Bytes{};
    }
    void push(Part part) {
        std::lock_guard lock(mutex_);
        ready_.push_back(std::move(part));
        changed_.notify_all();
    }
    void endOfFile() {
        std::lock_guard lock(mutex_);
        endOfFile_ = true;
        changed_.notify_all();
    }
    /// The next part to send; none when every part has been taken, or once the upload has failed.
    std::optional<Part> next() {
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [&] { return failure_ || !ready_.empty() || endOfFile_; });
        if (failure_ || ready_.empty()) {
            return std::nullopt;
        }
        Part part = std::move(ready_.front());
        ready_.pop_front();
        inFlight_[part.number] = 0;
        return part;
    }
    /// The transport's running total for one part in flight.
    void sent(int number, std::int64_t bytes) {
        std::lock_guard lock(mutex_);
        auto& total = inFlight_[number];
        total = std::max(total, bytes);
        report();
    }
    void confirmed(Part part, std::string tag) {
        std::lock_guard lock(mutex_);
        inFlight_.erase(part.number);
        confirmedBytes_ += static_cast<std::int64_t>(part.bytes.size());
        tags_.emplace(part.number, std::move(tag));
        spare_.push_back(std::move(part.bytes));
        report();
        changed_.notify_all();
    }
    /// Keeps the first failure, stops the sends in flight and wakes everyone.
    void fail(std::exception_ptr failure) {
        {
            std::lock_guard lock(mutex_);
            if (!failure_) {
                failure_ = std::move(failure);
            }
            changed_.notify_all();
        }
        stop_.request_stop();
    }
    std::exception_ptr failure() const {
        std::lock_guard lock(mutex_);
        return failure_;
    }
    std::stop_token stopToken() const { return stop_.get_token(); }
    /// The confirmed parts in order of their numbers.
    const std::map<int, std::string>& tags() const { return tags_; }

private:
    /// The bytes of the object sent so far, only ever rising, one call at a time.
    void report() {
        if (!progress_) {
            return;
        }
        std::int64_t total = confirmedBytes_;
        for (const auto& [number, bytes] : inFlight_) {
            total += bytes;
        }
        if (total > reported_) {
            reported_ = total;
            progress_(total);
        }
    }

    mutable std::mutex mutex_;
    std::condition_variable changed_;
    std::size_t unallocated_;
    std::vector<Bytes> spare_;
    std::deque<Part> ready_;
    bool endOfFile_ = false;
    std::map<int, std::int64_t> inFlight_;
    std::map<int, std::string> tags_;
    std::int64_t confirmedBytes_ = 0;
    std::int64_t reported_ = 0;
    const UploadProgress& progress_;
    std::exception_ptr failure_;
    std::stop_source stop_;
};

} // namespace

R2PutOutcome LiveR2Client::uploadInParts(const R2Upload& upload, const std::string& bucket,
                                         const Headers& objectHeaders, const UploadProgress& progress,
                                         std::stop_token stop) const {
    const std::string emptyHash(R2Signer::emptyPayloadHash);
    const auto created =
        send("POST", bucket, upload.key, std::string("uploads="), objectHeaders, HTTPBody::none(), emptyHash, {}, stop);
    std::optional<std::string> uploadID;
    if (created.response.statusCode == 200) {
        if (const auto xml = R2XML::parse(asText(created.body))) {
            if (const auto ids = xml->texts("UploadId"); !ids.empty()) {
                uploadID = ids.front();
            }
        }
    }
    if (!uploadID) {
        throw answerFailure(created.response, created.body, bucket);
    }
    const std::string encodedID = s3PercentEncode(*uploadID);
    const std::string filename = upload.file.filename().string();
    OpenFile file(upload.file);

    // Every failure after the create ends here: the parts are discarded, best effort, and the cause is thrown.
    const auto discardParts = [&] {
        file.close();
        try {
            send("DELETE", bucket, upload.key, "uploadId=" + encodedID, {}, HTTPBody::none(), emptyHash, {}, {});
        } catch (...) {
        }
    };

    try {
        if (file.fd() < 0) {
            throw R2Error::unreadableResponse(filename);
        }
    } catch (...) {
        discardParts();
        throw;
    }

    // The calling thread reads the parts in order (and hashes the file) while the senders hash and put the ones
    // before: the next part is ready when a send ends, and a few parts are on their way at once, as S3 clients
    // send them. Each sender holds one part, so at most `partsAtOnce` parts are in memory.
    const std::size_t size = static_cast<std::size_t>(std::max<std::int64_t>(partSize, 1));
    const std::size_t senderCount = static_cast<std::size_t>(std::max(partsAtOnce, 1));
    PartPipeline pipeline(senderCount, progress);
    Sha256 digest;
    std::int64_t offset = 0;
    {
        const std::stop_callback cancelled(stop, [&] { pipeline.fail(std::make_exception_ptr(CancellationError())); });
        std::vector<std::jthread> senders;
        // Declared after the senders, so it ends the parts before they are joined, on every way out.
        const struct EndOfFile {
            PartPipeline& pipeline;
            ~EndOfFile() { pipeline.endOfFile(); }
        } endOfFile{pipeline};
        try {
            for (std::size_t i = 0; i < senderCount; ++i) {
                senders.emplace_back([&] {
                    while (auto part = pipeline.next()) {
                        try {
                            const int number = part->number;
                            const std::string query = "partNumber=" + std::to_string(number) + "&uploadId=" + encodedID;
                            const std::string hash = R2Signer::payloadHash(part->bytes);
                            HTTPBody body = HTTPBody::data(std::move(part->bytes));
                            const auto answer = send(
                                "PUT", bucket, upload.key, query, {{"x-amz-content-sha256", hash}}, body, hash,
                                [&](std::int64_t sent) { pipeline.sent(number, sent); }, pipeline.stopToken());
                            const auto tag = answer.response.header("ETag");
                            if (answer.response.statusCode != 200 || !tag) {
                                throw answerFailure(answer.response, answer.body, bucket);
                            }
                            part->bytes = std::move(std::get<Bytes>(body.value));
                            pipeline.confirmed(std::move(*part), *tag);
                        } catch (...) {
                            pipeline.fail(std::current_exception());
                            return;
                        }
                    }
                });
            }
            for (int number = 1;; ++number) {
                auto buffer = pipeline.buffer();
                if (!buffer) {
                    break; // a send failed: nothing more is read
                }
                if (!readPart(file.fd(), *buffer, size)) {
                    throw R2Error::fileChanged(filename);
                }
                if (buffer->empty()) {
                    break;
                }
                digest.update(*buffer);
                offset += static_cast<std::int64_t>(buffer->size());
                pipeline.push({number, std::move(*buffer)});
            }
        } catch (...) {
            pipeline.fail(std::current_exception());
        }
    }
    if (const auto failure = pipeline.failure()) {
        discardParts();
        std::rethrow_exception(failure);
    }

    try {
        // Both checks come after every part went up: what was read must be the file the release recorded.
        std::string expected = upload.sha256;
        std::transform(expected.begin(), expected.end(), expected.begin(),
                       [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
        if (offset != upload.length || hexDigest(digest.finish()) != expected) {
            throw R2Error::fileChanged(filename);
        }

        std::string document = "<CompleteMultipartUpload>";
        for (const auto& [number, tag] : pipeline.tags()) {
            document +=
                "<Part><PartNumber>" + std::to_string(number) + "</PartNumber><ETag>" + escaped(tag) + "</ETag></Part>";
        }
        document += "</CompleteMultipartUpload>";
        const std::string documentHash = R2Signer::payloadHash(document);
        Headers completeHeaders{{"Content-Type", "application/xml"}};
        if (upload.onlyIfAbsent) {
            // Checked when the parts become the object: one that landed meanwhile is kept.
            completeHeaders.emplace_back("If-None-Match", "*");
        }
        const auto completed = send("POST", bucket, upload.key, "uploadId=" + encodedID, completeHeaders,
                                    HTTPBody::data(Bytes(document.begin(), document.end())), documentHash, {}, stop);
        if (upload.onlyIfAbsent && completed.response.statusCode == preconditionFailed) {
            discardParts(); // the parts are of no use now
            return R2PutOutcome::keyTaken;
        }
        bool refused = completed.response.statusCode != 200;
        if (!refused) {
            // R2 may answer 200 and still report a failure in an error document.
            if (const auto xml = R2XML::parse(asText(completed.body))) {
                refused = !xml->texts("Code").empty();
            }
        }
        if (refused) {
            throw answerFailure(completed.response, completed.body, bucket);
        }
    } catch (...) {
        discardParts();
        throw;
    }
    return R2PutOutcome::written;
}

} // namespace qm
