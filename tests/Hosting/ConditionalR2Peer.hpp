#pragma once

#include "Platform/Crypto/Hex.hpp"
#include "Platform/Crypto/Sha256.hpp"

#include "fakes/LoopbackWebServer.hpp"

#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>

namespace qm::fakes {

/// R2's conditional write, as far as an upload uses it (s3rver ignores "If-None-Match"): objects kept in memory,
/// HEAD, PUT and the multipart steps, with "If-None-Match: *" on a PUT or on CompleteMultipartUpload answered
/// 412 PreconditionFailed, as R2 answers it, when the key is taken by then. `beforeWrite` runs as each write of
/// an object arrives, so a test can have another machine's copy land between the look-up and the write.
class ConditionalR2Peer final {
public:
    struct Object {
        std::string body;
        std::optional<std::string> sha256; ///< its "x-amz-meta-sha256"
    };

    std::function<void(const std::string& key)> beforeWrite;

    std::string endpoint() const { return server_.base(); }
    std::vector<LoopbackWebServer::Request> requests() const { return server_.requests(); }

    /// Another machine's upload: the object with its digest as metadata.
    void put(const std::string& key, const std::string& body) {
        std::lock_guard lock(mutex_);
        objects_[key] = {body, hex::encode(Sha256::digest(std::string_view(body)))};
    }
    void clear() {
        std::lock_guard lock(mutex_);
        objects_.clear();
        uploads_.clear();
    }
    std::optional<Object> object(const std::string& key) const {
        std::lock_guard lock(mutex_);
        const auto found = objects_.find(key);
        return found == objects_.end() ? std::nullopt : std::optional(found->second);
    }

private:
    using Request = LoopbackWebServer::Request;
    using Response = LoopbackWebServer::Response;

    struct Upload {
        std::optional<std::string> sha256;
        std::map<int, std::string> parts;
    };

    static std::string queryValue(const std::string& query, const std::string& name) {
        for (std::size_t start = 0; start <= query.size();) {
            const auto end = std::min(query.find('&', start), query.size());
            const std::string pair = query.substr(start, end - start);
            if (pair.starts_with(name + "="))
                return pair.substr(name.size() + 1);
            start = end + 1;
        }
        return {};
    }

    Response handle(const Request& request) {
        const auto question = request.target.find('?');
        const std::string path = request.target.substr(0, question);
        const std::string query = question == std::string::npos ? "" : request.target.substr(question + 1);
        const auto slash = path.find('/', 1);
        const std::string key = slash == std::string::npos ? "" : path.substr(slash + 1);
        const bool ifAbsent = request.header("If-None-Match") == "*";
        const bool completes = request.method == "POST" && !queryValue(query, "uploadId").empty();
        if ((request.method == "PUT" && query.empty()) || completes) {
            if (beforeWrite)
                beforeWrite(key);
        }

        std::lock_guard lock(mutex_);
        const auto taken = [&] {
            return Response{
                412,
                "<?xml version=\"1.0\" encoding=\"UTF-8\"?><Error><Code>PreconditionFailed</Code><Message>At "
                "least one of the pre-conditions you specified did not hold</Message></Error>",
                {}};
        };
        if (request.method == "HEAD") {
            const auto found = objects_.find(key);
            if (found == objects_.end())
                return {404, "", {}};
            Response response{200, found->second.body, {}};
            if (found->second.sha256)
                response.headers.emplace_back("x-amz-meta-sha256", *found->second.sha256);
            return response;
        }
        if (request.method == "PUT" && query.empty()) {
            if (ifAbsent && objects_.contains(key))
                return taken();
            objects_[key] = {request.body, request.header("x-amz-meta-sha256")};
            return {200, "", {{"ETag", "\"whole\""}}};
        }
        if (request.method == "POST" && query == "uploads=") {
            const std::string id = "upload-" + std::to_string(++uploadCount_);
            uploads_[id].sha256 = request.header("x-amz-meta-sha256");
            return {200,
                    "<InitiateMultipartUploadResult><UploadId>" + id + "</UploadId></InitiateMultipartUploadResult>",
                    {}};
        }
        const std::string id = queryValue(query, "uploadId");
        const auto upload = uploads_.find(id);
        if (upload == uploads_.end())
            return {404, "<Error><Code>NoSuchUpload</Code><Message>none</Message></Error>", {}};
        if (request.method == "PUT") {
            const int number = std::stoi(queryValue(query, "partNumber"));
            upload->second.parts[number] = request.body;
            return {200, "", {{"ETag", "\"part-" + std::to_string(number) + "\""}}};
        }
        if (request.method == "DELETE") {
            uploads_.erase(upload);
            return {204, "", {}};
        }
        if (completes) {
            if (ifAbsent && objects_.contains(key))
                return taken();
            std::string body;
            for (const auto& [number, part] : upload->second.parts)
                body += part;
            objects_[key] = {body, upload->second.sha256};
            uploads_.erase(upload);
            return {200, "<CompleteMultipartUploadResult><Key>" + key + "</Key></CompleteMultipartUploadResult>", {}};
        }
        return {400, "<Error><Code>InvalidRequest</Code><Message>unexpected</Message></Error>", {}};
    }

    mutable std::mutex mutex_;
    std::map<std::string, Object> objects_;
    std::map<std::string, Upload> uploads_;
    int uploadCount_ = 0;
    LoopbackWebServer server_{[this](const Request& request) { return handle(request); }};
};

} // namespace qm::fakes
