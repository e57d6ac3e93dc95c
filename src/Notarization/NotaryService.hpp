#pragma once

#include "ReleaseCore/Records/NotaryLogReport.hpp"
#include "ReleaseCore/Engine/NotaryPoll.hpp"

#include <filesystem>
#include <stop_token>
#include <string>

namespace qm {

/// The road to Apple's notary service. Every operation blocks until the answer is in and may throw
/// NotaryError (or the tool runner's ToolLaunchError). A stop request ends the running tool.
class NotaryService {
public:
    virtual ~NotaryService() = default;

    /// Stores an App Store Connect API key as a keychain profile of notarytool.
    virtual void storeCredentials(const std::string& profile, const std::filesystem::path& keyFile,
                                  const std::string& keyID, const std::string& issuerID, std::stop_token stop = {}) = 0;
    /// Proves that a stored profile works.
    virtual void checkCredentials(const std::string& profile, std::stop_token stop = {}) = 0;
    /// Sends a zip or disk image; gives the submission ID.
    virtual std::string submit(const std::filesystem::path& package, const std::string& profile,
                               std::stop_token stop = {}) = 0;
    virtual NotaryPoll fetchStatus(const std::string& submissionID, const std::string& profile,
                                   std::stop_token stop = {}) = 0;
    /// The submission's log, summarised with the app's name in its wording.
    virtual NotaryLogReport fetchLog(const std::string& submissionID, const std::string& profile,
                                     const std::string& appName, std::stop_token stop = {}) = 0;

protected:
    NotaryService() = default;
    NotaryService(const NotaryService&) = default;
    NotaryService& operator=(const NotaryService&) = default;
};

} // namespace qm
