#pragma once

#include "Notarization/NotaryService.hpp"
#include "Notarization/Stapling.hpp"
#include "Platform/Concurrency/Clock.hpp"
#include "Platform/Json/Json.hpp"
#include "Platform/Time/Timestamp.hpp"

#include <array>
#include <chrono>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

namespace qm {

/// Apple's notary service and the stapler, simulated on two JSON files in a folder of its own:
/// "profiles.json" (profile name → key ID; the key itself is never kept) and "submissions.json".
/// Nothing waits: a submission's time in progress comes from comparing the clock with its date.
/// One shared instance; a lock guards every read-change-write of a file.
class SimulatedNotaryService final : public NotaryService, public Stapling {
public:
    enum class Scenario { accept, rejectUnsignedFile, unavailableThenAccept };

    struct Submission {
        std::string id;
        std::string filename;
        Timestamp submittedAt;
        Scenario scenario = Scenario::accept;
        std::int64_t failuresLeft = 0;
        friend bool operator==(const Submission&, const Submission&) = default;
    };

    using ScenarioSource = std::function<Scenario()>;

    /// Creates the root folder (a failure is ignored). The clock must outlive the service.
    SimulatedNotaryService(std::filesystem::path root, std::chrono::duration<double> delay, ScenarioSource scenario,
                           Clock& clock);
    SimulatedNotaryService(const SimulatedNotaryService&) = delete;
    SimulatedNotaryService& operator=(const SimulatedNotaryService&) = delete;

    /// The settings-screen title of a scenario.
    static std::string_view title(Scenario scenario);
    /// Exact raw values ("accept", "rejectUnsignedFile", "unavailableThenAccept"); anything else gives none.
    static std::optional<Scenario> scenario(std::string_view rawValue);
    /// The scenario named by the QMSimulationScenario setting; any other value, or none, selects accept.
    static Scenario scenarioFromSetting(const std::optional<std::string>& setting);

    void storeCredentials(const std::string& profile, const std::filesystem::path& keyFile, const std::string& keyID,
                          const std::string& issuerID, std::stop_token stop = {}) override;
    void checkCredentials(const std::string& profile, std::stop_token stop = {}) override;
    std::string submit(const std::filesystem::path& package, const std::string& profile,
                       std::stop_token stop = {}) override;
    NotaryPoll fetchStatus(const std::string& submissionID, const std::string& profile,
                           std::stop_token stop = {}) override;
    NotaryLogReport fetchLog(const std::string& submissionID, const std::string& profile, const std::string& appName,
                             std::stop_token stop = {}) override;

    /// Stapling in simulation does nothing and always succeeds.
    void staple(const std::filesystem::path& item, std::stop_token stop = {}) override;
    void validateStaple(const std::filesystem::path& item, std::stop_token stop = {}) override;
    void assess(const std::filesystem::path& item, bool isDiskImage, std::stop_token stop = {}) override;

    const std::filesystem::path& root() const { return root_; }

private:
    using Submissions = std::map<std::string, Submission>;

    std::map<std::string, std::string> loadProfiles() const;
    Submissions loadSubmissions() const;
    void saveSubmissions(const Submissions& submissions) const;
    NotaryPoll nextStatus(Submissions& submissions, const std::string& id) const;

    std::filesystem::path root_;
    std::chrono::duration<double> delay_;
    ScenarioSource scenario_;
    Clock* clock_;
    std::mutex lock_;
};

namespace json {
template <> struct EnumTraits<SimulatedNotaryService::Scenario> {
    static constexpr std::array<std::pair<SimulatedNotaryService::Scenario, std::string_view>, 3> cases{{
        {SimulatedNotaryService::Scenario::accept, "accept"},
        {SimulatedNotaryService::Scenario::rejectUnsignedFile, "rejectUnsignedFile"},
        {SimulatedNotaryService::Scenario::unavailableThenAccept, "unavailableThenAccept"},
    }};
};
template <> struct Codec<SimulatedNotaryService::Submission> {
    /// "submittedAt" is seconds since 1970 with fractions.
    static Json encode(const SimulatedNotaryService::Submission& s);
    static SimulatedNotaryService::Submission decode(const Json& j);
};
} // namespace json

} // namespace qm
