#pragma once

#include "Platform/Core/Error.hpp"
#include "ReleaseCore/Records/NotaryLogReport.hpp"

#include <string>
#include <string_view>

namespace qm {

/// Turns the JSON log of a notary submission into a report with one plain sentence for the user.
class NotaryLogSummarizer final {
public:
    NotaryLogSummarizer() = delete;

    /// Never fails: unreadable bytes give status "Unknown", no issues and "Apple rejected the archive.".
    /// The report's json is the tidied log: exactly "issues", "jobId", "status", "statusSummary", pretty, sorted.
    static NotaryLogReport summarize(std::string_view log, const std::string& appName);
    static NotaryLogReport summarize(const Bytes& log, const std::string& appName);

    /// The sentence for one issue message, matched top-down against the known causes.
    static std::string explain(const std::string& message, const std::string& app);
};

} // namespace qm
