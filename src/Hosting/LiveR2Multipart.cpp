// The multipart upload of LiveR2Client: files above the threshold go up in parts, one at a time.
#include "Hosting/FileDigest.hpp"
#include "Hosting/LiveR2Client.hpp"
#include "Hosting/R2Signer.hpp"
#include "Hosting/R2XML.hpp"
#include "Platform/Crypto/Sha256.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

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
    const auto abort = [&] {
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
        Sha256 digest;
        std::int64_t offset = 0;
        int partNumber = 1;
        std::vector<std::pair<int, std::string>> parts;
        Bytes buffer;
        const auto size = static_cast<std::size_t>(std::max<std::int64_t>(partSize, 1));
        if (!readPart(file.fd(), buffer, size)) {
            throw R2Error::fileChanged(filename);
        }
        while (!buffer.empty()) {
            digest.update(buffer);
            const auto partLength = static_cast<std::int64_t>(buffer.size());
            const std::string hash = R2Signer::payloadHash(buffer);
            HTTPBody body = HTTPBody::data(std::move(buffer));
            const std::int64_t base = offset;
            const UploadProgress partProgress = [&progress, base](std::int64_t sent) {
                if (progress) {
                    progress(base + sent);
                }
            };
            const auto answer =
                send("PUT", bucket, upload.key, "partNumber=" + std::to_string(partNumber) + "&uploadId=" + encodedID,
                     {{"x-amz-content-sha256", hash}}, body, hash, partProgress, stop);
            const auto tag = answer.response.header("ETag");
            if (answer.response.statusCode != 200 || !tag) {
                throw answerFailure(answer.response, answer.body, bucket);
            }
            parts.emplace_back(partNumber, *tag);
            offset += partLength;
            if (progress) {
                progress(offset);
            }
            ++partNumber;
            buffer = std::move(std::get<Bytes>(body.value));
            if (!readPart(file.fd(), buffer, size)) {
                throw R2Error::fileChanged(filename);
            }
        }
        // Both checks come after every part went up: what was read must be the file the release recorded.
        std::string expected = upload.sha256;
        std::transform(expected.begin(), expected.end(), expected.begin(),
                       [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
        if (offset != upload.length || hexDigest(digest.finish()) != expected) {
            throw R2Error::fileChanged(filename);
        }

        std::string document = "<CompleteMultipartUpload>";
        for (const auto& [number, tag] : parts) {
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
            abort(); // the parts are of no use now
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
        abort();
        throw;
    }
    return R2PutOutcome::written;
}

} // namespace qm
