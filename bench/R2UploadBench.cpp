// Uploads one file through LiveR2Client to an S3-compatible endpoint and prints the seconds it took.
// Usage: qm_r2_upload_bench <endpoint> <bucket> <file> <sha256>   (run by bench/r2-upload.sh)
#include "Hosting/LiveR2Client.hpp"
#include "Platform/Http/CurlHTTPTransport.hpp"

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <map>
#include <mutex>
#include <string>

namespace {

/// Hands each request on and adds up the time spent in each kind of request, so the report can tell our work
/// from the server's. Parts go up several at once, so their times add up to more than the upload took.
class TimingTransport final : public qm::HTTPTransport {
public:
    explicit TimingTransport(std::shared_ptr<qm::HTTPTransport> inner) : inner_(std::move(inner)) {}
    Answer send(const qm::HTTPRequest& request, const qm::HTTPBody& body, const qm::HTTPProgress& progress,
                std::stop_token stop) override {
        const auto start = std::chrono::steady_clock::now();
        Answer answer = inner_->send(request, body, progress, std::move(stop));
        const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
        const auto& query = request.url.query();
        const std::string kind = !query                                           ? "single PUT"
                                 : query->find("partNumber") != std::string::npos ? "parts"
                                 : query->find("uploads") != std::string::npos    ? "create"
                                                                                  : "complete";
        std::lock_guard lock(mutex_);
        seconds_[kind] += took.count();
        return answer;
    }
    std::map<std::string, double> seconds() const {
        std::lock_guard lock(mutex_);
        return seconds_;
    }

private:
    mutable std::mutex mutex_;
    std::map<std::string, double> seconds_;
    std::shared_ptr<qm::HTTPTransport> inner_;
};

} // namespace

int main(int argc, char** argv) {
    if (argc != 5 && argc != 6) {
        std::fprintf(stderr, "usage: %s <endpoint> <bucket> <file> <sha256>\n", argv[0]);
        return 2;
    }
    qm::LiveR2Client client;
    client.credentials = std::make_shared<qm::StaticR2Credentials>(qm::R2Credentials{"S3RVER", "S3RVER"});
    client.accountID = "0123456789abcdef0123456789abcdef";
    auto timing = std::make_shared<TimingTransport>(std::make_shared<qm::CurlHTTPTransport>());
    client.transport = timing;
    client.now = [] { return qm::time::toTimestamp(std::chrono::system_clock::now()); };
    client.endpointOverride = argv[1];
    if (argc == 6 && std::string(argv[5]) == "single") {
        client.multipartThreshold = INT64_MAX; // one streamed PUT, to compare the transport alone
    }
    const std::filesystem::path file = argv[3];
    const qm::R2Upload upload{"bench/quillmark.bin",
                              file,
                              "application/octet-stream",
                              "no-cache",
                              argv[4],
                              static_cast<std::int64_t>(std::filesystem::file_size(file))};
    const auto start = std::chrono::steady_clock::now();
    try {
        client.putObject(upload, argv[2], {}, {});
    } catch (const std::exception& error) {
        std::fprintf(stderr, "upload failed: %s\n", error.what());
        return 1;
    }
    const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
    std::printf("%.3f\n", took.count());
    for (const auto& [kind, seconds] : timing->seconds()) {
        std::fprintf(stderr, "  %s: %.3f s waiting for the server\n", kind.c_str(), seconds);
    }
    return 0;
}
