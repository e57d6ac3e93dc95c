#pragma once

#include "Hosting/LiveR2Client.hpp"
#include "Platform/Files/Files.hpp"
#include "Platform/Http/CurlHTTPTransport.hpp"

#include "fakes/PeerProcess.hpp"

#include <gtest/gtest.h>

#include <mutex>

namespace qm::fakes {

/// s3rver (from npm, installed in tools/node by scripts/install-deps.sh) on 127.0.0.1 and a port it picks,
/// keeping its buckets in a temporary folder, started through servers/s3rver.js so that an answered write is whole
/// on disk. It speaks the S3 API; it is not R2 and is no judge of signatures or conditional headers.
class S3rverPeer final {
public:
    /// `accessKeys`: access key IDs s3rver knows besides its own "S3RVER" (it checks the key ID of a request, not
    /// its signature), so a client with an R2-style 32-digit key ID is let in and any other key is refused.
    explicit S3rverPeer(const std::vector<std::string>& buckets, const std::vector<std::string>& accessKeys = {}) {
        // s3rver makes its continuation tokens with DES, which Node's OpenSSL 3 keeps in the legacy provider.
        std::vector<std::string> arguments{"/usr/bin/env", "node", "--openssl-legacy-provider",
                                           std::string(QM_SOURCE_DIR) + "/tests/Hosting/servers/s3rver.js"};
        for (const auto& key : accessKeys)
            arguments.insert(arguments.end(), {"--access-key", key});
        arguments.insert(arguments.end(), {"-d", data_.path().string(), "-a", "127.0.0.1", "-p", "0"});
        for (const auto& bucket : buckets) {
            arguments.insert(arguments.end(), {"--configure-bucket", bucket});
        }
        process_.emplace(arguments);
        const auto line = process_->waitForLine("listening on");
        if (!line) {
            throw std::runtime_error("s3rver didn't start: " + process_->seen());
        }
        port_ = portAfterLastColon(*line);
    }

    std::string endpoint() const { return "http://127.0.0.1:" + std::to_string(port_); }
    /// Where s3rver keeps a bucket: each object as "<key>._S3rver_object" beside its metadata.
    std::filesystem::path bucketFolder(const std::string& bucket) const { return data_.path() / bucket; }

private:
    TemporaryFolder data_;
    std::optional<PeerProcess> process_;
    int port_ = 0;
};

/// A transport that records each request before handing it on.
class RecordingTransport final : public HTTPTransport {
public:
    struct Sent {
        std::string method;
        std::string url;
        std::int64_t bodySize = 0;
        std::vector<std::pair<std::string, std::string>> headers;
    };

    explicit RecordingTransport(std::shared_ptr<HTTPTransport> inner) : inner_(std::move(inner)) {}

    Answer send(const HTTPRequest& request, const HTTPBody& body, const HTTPProgress& progress,
                std::stop_token stop) override {
        Sent sent{request.method, request.url.text(), 0, request.headerFields};
        if (const auto* bytes = body.bytes()) {
            sent.bodySize = static_cast<std::int64_t>(bytes->size());
        } else if (const auto* path = body.path()) {
            std::error_code error;
            sent.bodySize = static_cast<std::int64_t>(std::filesystem::file_size(*path, error));
        }
        {
            std::lock_guard lock(mutex_);
            sent_.push_back(sent);
        }
        return inner_->send(request, body, progress, std::move(stop));
    }

    std::vector<Sent> sent() const {
        std::lock_guard lock(mutex_);
        return sent_;
    }

private:
    std::shared_ptr<HTTPTransport> inner_;
    mutable std::mutex mutex_;
    std::vector<Sent> sent_;
};

inline const std::string testAccountID = "0123456789abcdef0123456789abcdef";

/// A live client pointed at a loopback endpoint, with s3rver's own key pair.
inline LiveR2Client loopbackClient(const std::string& endpoint, std::shared_ptr<HTTPTransport> transport) {
    LiveR2Client client;
    client.credentials = std::make_shared<StaticR2Credentials>(R2Credentials{"S3RVER", "S3RVER"});
    client.accountID = testAccountID;
    client.transport = std::move(transport);
    client.now = [] { return time::toTimestamp(std::chrono::system_clock::now()); };
    client.endpointOverride = endpoint;
    return client;
}

} // namespace qm::fakes
