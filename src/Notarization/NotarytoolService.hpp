#pragma once

#include "Notarization/NotaryService.hpp"
#include "ReleaseCore/Tools/CommandPlan.hpp"
#include "ReleaseCore/Tools/ToolPaths.hpp"
#include "ReleaseCore/Tools/ToolRunning.hpp"

#include <optional>
#include <vector>

namespace qm {

/// The live notary service: one `xcrun notarytool` run per operation through the tool runner.
/// Holds no mutable state; operations may run at the same time.
class NotarytoolService final : public NotaryService {
public:
    static constexpr double storeCredentialsTimeout = 300;
    static constexpr double historyTimeout = 120;
    static constexpr double submitTimeout = 3600;
    static constexpr double infoTimeout = 120;
    static constexpr double logTimeout = 120;

    /// The runner must outlive the service. With a developer folder every run gets DEVELOPER_DIR set to it.
    NotarytoolService(ToolRunning& runner, ToolPaths tools, std::optional<std::string> developerDir = std::nullopt);

    void storeCredentials(const std::string& profile, const std::filesystem::path& keyFile, const std::string& keyID,
                          const std::string& issuerID, std::stop_token stop = {}) override;
    void checkCredentials(const std::string& profile, std::stop_token stop = {}) override;
    std::string submit(const std::filesystem::path& package, const std::string& profile,
                       std::stop_token stop = {}) override;
    NotaryPoll fetchStatus(const std::string& submissionID, const std::string& profile,
                           std::stop_token stop = {}) override;
    NotaryLogReport fetchLog(const std::string& submissionID, const std::string& profile, const std::string& appName,
                             std::stop_token stop = {}) override;

    /// The plan of one run: xcrun with "notarytool" and the arguments, no working directory.
    CommandPlan plan(std::vector<std::string> arguments, double timeout) const;
    /// "accepted" → accepted; "invalid" or "rejected" → invalid (any letter case); anything else or none → in progress.
    static NotaryPoll parseStatus(const std::optional<std::string>& status);

private:
    /// Runs the plan; a failed run throws the classified NotaryError.
    ToolOutput run(const CommandPlan& plan, std::stop_token stop) const;

    ToolRunning* runner_;
    ToolPaths tools_;
    std::optional<std::string> developerDir_;
};

} // namespace qm
