#pragma once

#include "Diagnostics/DiagnosticFile.hpp"
#include "Diagnostics/DiagnosticLog.hpp"
#include "Diagnostics/DiagnosticRecord.hpp"
#include "Platform/Files/Files.hpp"
#include "Platform/Http/HTTPTransport.hpp"
#include "Platform/Json/Json.hpp"
#include "Platform/SystemLog/SystemLog.hpp"
#include "fakes/DiagnosticCapture.hpp"

#include <functional>
#include <mutex>
#include <sstream>
#include <string>
#include <vector>

namespace qm::cloudflare_test {

/// The body of one of the Cloudflare answer fixtures.
inline std::string fixture(const std::string& name) {
    return files::read(std::filesystem::path(QM_TEST_DATA_DIR) / "fixtures" / name);
}

/// A "cloudflare" log whose lines a test reads back.
class LogCapture {
public:
    LogCapture() { file_.configure(folder_.path()); }
    DiagnosticLog log() { return DiagnosticLog("cloudflare", systemLog_, file_); }

    std::vector<DiagnosticRecord> records() const { return fakes::diagnosticRecords(folder_.path()); }

private:
    TemporaryFolder folder_{"qm-cf-log-"};
    fakes::SilentSystemLog systemLog_;
    DiagnosticFile file_;
};

/// An HTTPTransport that answers from a function and records every request.
class ScriptedTransport final : public HTTPTransport {
public:
    using Script = std::function<Answer(const HTTPRequest&, const HTTPBody&)>;
    explicit ScriptedTransport(Script script) : script_(std::move(script)) {}

    Answer send(const HTTPRequest& request, const HTTPBody& body, const HTTPProgress&, std::stop_token) override {
        {
            std::lock_guard lock(mutex_);
            sent_.push_back(request);
        }
        return script_(request, body);
    }

    std::vector<HTTPRequest> sent() const {
        std::lock_guard lock(mutex_);
        return sent_;
    }

private:
    Script script_;
    mutable std::mutex mutex_;
    std::vector<HTTPRequest> sent_;
};

inline HTTPTransport::Answer answer(int status, std::string_view body = {}) {
    return {Bytes(body.begin(), body.end()), HTTPResponse{status, {}}};
}

} // namespace qm::cloudflare_test
