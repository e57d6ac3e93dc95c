#pragma once

#include "Hosting/R2CredentialProviding.hpp"
#include "Hosting/R2Error.hpp"
#include "Hosting/R2Host.hpp"
#include "Platform/Http/HTTPTransport.hpp"
#include "Platform/Time/Timestamp.hpp"
#include "Platform/Url/Url.hpp"

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>

namespace qm {

/// An R2 account's buckets over its S3-compatible API: path-style addresses on the account's endpoint, every
/// request signed with AWS Signature Version 4 (region "auto", service "s3"). Built per action, holds no
/// mutable state; requests go out one after another, except the parts of a multipart upload, a few at once.
struct LiveR2Client final : public R2Host {
    std::shared_ptr<const R2CredentialProviding> credentials;
    std::string accountID; ///< 32 hexadecimal digits; the first label of the endpoint host
    std::shared_ptr<HTTPTransport> transport;
    std::function<Timestamp()> now; ///< the signing date; callable from any thread
    std::int64_t multipartThreshold = 104857600;
    std::int64_t partSize = 16777216;
    /// Parts of a multipart upload on their way at once; each holds `partSize` bytes in memory while it is sent.
    int partsAtOnce = 2;
    /// The scheme, host and port requests go to instead of https://<account>.r2.cloudflarestorage.com, such
    /// as a local S3-compatible server in tests ("http://127.0.0.1:9000"). The account ID is still checked.
    std::optional<std::string> endpointOverride;

    static constexpr std::string_view endpointDomain = "r2.cloudflarestorage.com";
    /// R2's answer to a conditional write whose key is taken.
    static constexpr int preconditionFailed = 412;

    std::vector<R2ListedObject> listObjects(const std::string& bucket, const std::string& prefix, int limit,
                                            std::stop_token stop) const override;
    std::optional<R2ObjectInfo> headObject(const std::string& bucket, const std::string& key,
                                           std::stop_token stop) const override;
    /// An upload `onlyIfAbsent` carries "If-None-Match: *" on its PUT (or on its CompleteMultipartUpload); R2's
    /// 412 to it is `keyTaken`.
    R2PutOutcome putObject(const R2Upload& upload, const std::string& bucket, const UploadProgress& progress,
                           std::stop_token stop) const override;

    /// The path-style address of an object (the bucket itself for an empty key). Throws settingsInvalid.
    Url objectURL(const std::string& bucket, const std::string& key, const std::optional<std::string>& query) const;
    /// The R2Error an unsuccessful answer stands for.
    static R2Error answerFailure(const HTTPResponse& response, const Bytes& body,
                                 const std::optional<std::string>& bucket);

private:
    using Headers = std::vector<std::pair<std::string, std::string>>;
    /// The request steps every operation shares: address, fresh credentials, payload hash, signature, transport.
    HTTPTransport::Answer send(const std::string& method, const std::string& bucket, const std::string& key,
                               const std::optional<std::string>& query, const Headers& headers, const HTTPBody& body,
                               const std::string& payloadHash, const UploadProgress& progress,
                               std::stop_token stop) const;
    R2PutOutcome uploadInParts(const R2Upload& upload, const std::string& bucket, const Headers& objectHeaders,
                               const UploadProgress& progress, std::stop_token stop) const;
};

} // namespace qm
