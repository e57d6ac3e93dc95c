/*
 * Turns bucket operations into signed S3 requests, and their answers into values or an R2Error.
 * Listing, look-up and upload all go through send, which builds the address, loads the
 * credentials, completes the headers, signs and hands over to the transport. send doesn't look at
 * the HTTP status, so each caller checks it and gives a failed answer to answerFailure. Files
 * above the multipart threshold leave putObject for uploadInParts.
 */
#include "Hosting/LiveR2Client.hpp"

#include "Hosting/R2Signer.hpp"
#include "Hosting/R2XML.hpp"
#include "Platform/Files/Files.hpp"
#include "Platform/Http/HTTPFetchError.hpp"
#include "Platform/Http/HTTPTransportError.hpp"
#include "Platform/Text/Text.hpp"
#include "ReleaseCore/Records/R2UploadSettings.hpp"

#include <algorithm>

namespace qm {

Url LiveR2Client::objectURL(const std::string& bucket, const std::string& key,
                            const std::optional<std::string>& query) const {
    // Both values become part of the address, so they are checked before the text is put together,
    // even when an endpoint override leaves the account ID out of it.
    if (!R2UploadSettings::isPlausibleID(accountID) || !R2UploadSettings::isPlausibleBucket(bucket)) {
        throw R2Error::settingsInvalid();
    }
    const std::string base =
        endpointOverride ? *endpointOverride : "https://" + accountID + "." + std::string(endpointDomain);
    // The query is appended as it stands, so callers must percent-encode its values first.
    std::string text = base + "/" + bucket + (key.empty() ? "" : "/" + s3PercentEncode(key, "/"));
    if (query) {
        text += "?" + *query;
    }
    auto url = Url::parse(text);
    if (!url) {
        throw R2Error::settingsInvalid();
    }
    return *url;
}

R2Error LiveR2Client::answerFailure(const HTTPResponse& response, const Bytes& body,
                                    const std::optional<std::string>& bucket) {
    std::string code;
    std::optional<std::string> message;
    // A body that isn't readable XML, such as the empty one of a HEAD answer, is no error here:
    // the code stays empty and the message falls back to the status's reason phrase.
    if (const auto xml = R2XML::parse(std::string_view(reinterpret_cast<const char*>(body.data()), body.size()))) {
        if (const auto codes = xml->texts("Code"); !codes.empty()) {
            code = codes.front();
        }
        if (const auto messages = xml->texts("Message"); !messages.empty()) {
            message = messages.front();
        }
    }
    const std::string text = message.value_or(std::string(http::reasonPhrase(response.statusCode)));
    // Tested before the status, so a missing bucket is named as such whatever status came with it.
    if (code == "NoSuchBucket" && bucket) {
        return R2Error::noSuchBucket(*bucket);
    }
    if (response.statusCode == 403 || code == "AccessDenied") {
        return R2Error::accessDenied(text);
    }
    return R2Error::service(response.statusCode, code.empty() ? "Error" : code, text);
}

HTTPTransport::Answer LiveR2Client::send(const std::string& method, const std::string& bucket, const std::string& key,
                                         const std::optional<std::string>& query, const Headers& headers,
                                         const HTTPBody& body, const std::string& payloadHash,
                                         const UploadProgress& progress, std::stop_token stop) const {
    HTTPRequest request(objectURL(bucket, key, query), method);
    // Loaded again for each request, so every page of a listing and every part of a multipart
    // upload asks the provider anew.
    const R2Credentials keys = credentials->loadCredentials();
    request.timeout = std::chrono::seconds(60);
    for (const auto& [name, value] : headers) {
        request.headerFields.emplace_back(name, value);
    }
    // putObject and the part uploads bring this header themselves; adding it only when missing
    // keeps it from appearing twice.
    if (!request.header("x-amz-content-sha256")) {
        request.headerFields.emplace_back("x-amz-content-sha256", payloadHash);
    }
    const R2Signer signer{keys, std::string(R2UploadSettings::region), "s3"};
    // Signing comes after the last header is added, because a Signature Version 4 signature covers
    // the x-amz headers; one added later would not be covered.
    signer.sign(request, payloadHash, now ? now() : time::toTimestamp(std::chrono::system_clock::now()));
    try {
        // Only the two HTTP error types become a network error; others, such as the FileError
        // putObject handles, pass through.
        return transport->send(request, body, progress, std::move(stop));
    } catch (const HTTPTransportError& failure) {
        throw R2Error::network(failure.what());
    } catch (const HTTPFetchError& failure) {
        throw R2Error::network(failure.what());
    }
}

std::vector<R2ListedObject> LiveR2Client::listObjects(const std::string& bucket, const std::string& prefix, int limit,
                                                      std::stop_token stop) const {
    const std::size_t wanted = static_cast<std::size_t>(std::max(limit, 0));
    // A page holds at most 1000 keys. With a limit of 2500 and full pages, the loop goes on at
    // 1000 and 2000 gathered, stops at 3000, and the surplus is cut off after it.
    const std::string firstQuery =
        "list-type=2&max-keys=" + std::to_string(std::min(limit, 1000)) + "&prefix=" + s3PercentEncode(prefix);
    std::vector<R2ListedObject> gathered;
    std::optional<std::string> token;
    for (;;) {
        const std::string query = token ? firstQuery + "&continuation-token=" + s3PercentEncode(*token) : firstQuery;
        const auto answer =
            send("GET", bucket, "", query, {}, HTTPBody::none(), std::string(R2Signer::emptyPayloadHash), {}, stop);
        if (answer.response.statusCode != 200) {
            throw answerFailure(answer.response, answer.body, bucket);
        }
        const auto xml =
            R2XML::parse(std::string_view(reinterpret_cast<const char*>(answer.body.data()), answer.body.size()));
        if (!xml) {
            throw R2Error::unreadableResponse("The bucket listing");
        }
        for (const auto& record : xml->records("Contents", {"Key", "Size"})) {
            const auto key = record.find("Key");
            // An entry without a key can't be addressed and is skipped, while a missing or
            // unreadable size only counts as 0.
            if (key == record.end()) {
                continue;
            }
            const auto size = record.find("Size");
            gathered.push_back(
                {key->second, size == record.end() ? 0 : text::decimalInteger(size->second).value_or(0)});
        }
        const auto truncated = xml->texts("IsTruncated");
        const auto next = xml->texts("NextContinuationToken");
        // A page marked truncated but without a continuation token also ends the loop, since there
        // is no way to ask for the next one.
        if (truncated.empty() || truncated.front() != "true" || next.empty() || gathered.size() >= wanted) {
            break;
        }
        token = next.front();
    }
    if (gathered.size() > wanted) {
        gathered.resize(wanted);
    }
    return gathered;
}

std::optional<R2ObjectInfo> LiveR2Client::headObject(const std::string& bucket, const std::string& key,
                                                     std::stop_token stop) const {
    const auto answer = send("HEAD", bucket, key, std::nullopt, {}, HTTPBody::none(),
                             std::string(R2Signer::emptyPayloadHash), {}, std::move(stop));
    // Absence is an ordinary result of a look-up, so it is told apart before the other statuses
    // become errors.
    if (answer.response.statusCode == 404) {
        return std::nullopt;
    }
    if (answer.response.statusCode != 200) {
        throw answerFailure(answer.response, answer.body, bucket);
    }
    R2ObjectInfo info;
    if (const auto length = answer.response.header("Content-Length")) {
        info.length = text::decimalInteger(*length).value_or(0);
    }
    // The digest putObject stores as metadata with each object.
    info.sha256 = answer.response.header("x-amz-meta-sha256");
    return info;
}

R2PutOutcome LiveR2Client::putObject(const R2Upload& upload, const std::string& bucket, const UploadProgress& progress,
                                     std::stop_token stop) const {
    const Headers objectHeaders{{"Content-Type", upload.contentType},
                                {"Cache-Control", upload.cacheControl},
                                {"x-amz-meta-sha256", upload.sha256}};
    // Strictly above: with the default threshold, a file of exactly 104857600 bytes still goes up
    // in a single PUT.
    if (upload.length > multipartThreshold) {
        return uploadInParts(upload, bucket, objectHeaders, progress, std::move(stop));
    }
    Headers headers = objectHeaders;
    // The digest recorded for the upload serves as the payload hash, so the file needn't be read
    // through once just to sign the request.
    headers.emplace_back("x-amz-content-sha256", upload.sha256);
    if (upload.onlyIfAbsent) {
        // R2 checks this when it would write the object, so nothing that landed since our look-up is replaced.
        headers.emplace_back("If-None-Match", "*");
    }
    HTTPTransport::Answer answer;
    try {
        answer = send("PUT", bucket, upload.key, std::nullopt, headers, HTTPBody::file(upload.file), upload.sha256,
                      progress, std::move(stop));
    } catch (const FileError&) {
        // send lets a FileError through, so it is turned into an R2Error here.
        throw R2Error::unreadableResponse(upload.file.filename().string());
    }
    // Must come before the general status check, which would throw for the 412 instead of
    // reporting the taken key. Without onlyIfAbsent no condition was sent, so a 412 is then
    // treated as a failure.
    if (upload.onlyIfAbsent && answer.response.statusCode == preconditionFailed) {
        return R2PutOutcome::keyTaken;
    }
    if (answer.response.statusCode != 200) {
        throw answerFailure(answer.response, answer.body, bucket);
    }
    return R2PutOutcome::written;
}

} // namespace qm
