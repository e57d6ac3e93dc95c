#include "Notarization/SimulatedNotaryService.hpp"

#include "Notarization/NotaryError.hpp"
#include "Notarization/NotaryLogSummarizer.hpp"
#include "Platform/Files/Files.hpp"
#include "Platform/Json/JsonFile.hpp"
#include "Platform/Text/Regex.hpp"
#include "Platform/Text/Text.hpp"
#include "Platform/Uuid/Uuid.hpp"
#include "ReleaseCore/Tools/ToolOutput.hpp"

#include <system_error>

namespace qm {
namespace {

constexpr const char* profilesFile = "profiles.json";
constexpr const char* submissionsFile = "submissions.json";

} // namespace

namespace json {

Json Codec<SimulatedNotaryService::Submission>::encode(const SimulatedNotaryService::Submission& s) {
    Writer w;
    w.set("id", s.id)
        .set("filename", s.filename)
        .set("submittedAt", time::unixSeconds(s.submittedAt))
        .set("scenario", s.scenario)
        .set("failuresLeft", s.failuresLeft);
    return w.take();
}

SimulatedNotaryService::Submission Codec<SimulatedNotaryService::Submission>::decode(const Json& j) {
    Reader r(j);
    SimulatedNotaryService::Submission s;
    s.id = r.required<std::string>("id");
    s.filename = r.required<std::string>("filename");
    s.submittedAt = time::fromUnixSeconds(r.required<double>("submittedAt"));
    s.scenario = r.required<SimulatedNotaryService::Scenario>("scenario");
    s.failuresLeft = r.required<std::int64_t>("failuresLeft");
    return s;
}

} // namespace json

SimulatedNotaryService::SimulatedNotaryService(std::filesystem::path root, std::chrono::duration<double> delay,
                                               ScenarioSource scenario, Clock& clock)
    : root_(std::move(root)), delay_(delay), scenario_(std::move(scenario)), clock_(&clock) {
    std::error_code ignored;
    std::filesystem::create_directories(root_, ignored);
}

std::string_view SimulatedNotaryService::title(Scenario scenario) {
    switch (scenario) {
    case Scenario::accept:
        return "Apple accepts the app";
    case Scenario::rejectUnsignedFile:
        return "Apple rejects an unsigned file";
    case Scenario::unavailableThenAccept:
        return "Apple is briefly unavailable, then accepts";
    }
    return {};
}

std::optional<SimulatedNotaryService::Scenario> SimulatedNotaryService::scenario(std::string_view rawValue) {
    return json::fromRawValue<Scenario>(rawValue);
}

SimulatedNotaryService::Scenario
SimulatedNotaryService::scenarioFromSetting(const std::optional<std::string>& setting) {
    if (setting) {
        if (auto s = scenario(*setting); s && *s != Scenario::accept)
            return *s;
    }
    return Scenario::accept;
}

std::map<std::string, std::string> SimulatedNotaryService::loadProfiles() const {
    auto object = json::readObjectFile(root_ / profilesFile).object;
    if (!object)
        return {};
    try {
        return json::decode<std::map<std::string, std::string>>(*object);
    } catch (const std::exception&) {
        return {};
    }
}

SimulatedNotaryService::Submissions SimulatedNotaryService::loadSubmissions() const {
    auto object = json::readObjectFile(root_ / submissionsFile).object;
    if (!object)
        return {};
    try {
        return json::decode<Submissions>(*object);
    } catch (const std::exception&) {
        return {};
    }
}

void SimulatedNotaryService::saveSubmissions(const Submissions& submissions) const {
    try {
        files::writeAtomically(root_ / submissionsFile, json::pretty(json::encode(submissions)));
    } catch (const std::exception&) {
        // A lost write only repeats an answer; the release engine asks again.
    }
}

void SimulatedNotaryService::storeCredentials(const std::string& profile, const std::filesystem::path& keyFile,
                                              const std::string& keyID, const std::string& issuerID, std::stop_token) {
    std::string key = files::readIfPresent(keyFile).value_or("");
    if (decodeUtf8Lossy(reinterpret_cast<const std::uint8_t*>(key.data()), key.size()) != key)
        key.clear(); // read as UTF-8 text or not at all
    if (key.find("-----BEGIN PRIVATE KEY-----") == std::string::npos)
        throw NotaryError(NotaryError::Kind::credentials, "That file isn't an App Store Connect API key (.p8).");
    static const Regex keyIDPattern("^[A-Z0-9]{8,12}$");
    if (!keyIDPattern.matchesWhole(keyID))
        throw NotaryError(NotaryError::Kind::credentials, "The Key ID should be 10 letters and numbers.");
    if (!Uuid::parse(issuerID))
        throw NotaryError(NotaryError::Kind::credentials,
                          "The Issuer ID should look like 69a6de7e-\u2026, from App Store Connect.");

    std::lock_guard guard(lock_);
    auto profiles = loadProfiles();
    profiles[profile] = keyID;
    files::writeAtomically(root_ / profilesFile, json::compact(json::encode(profiles)));
}

void SimulatedNotaryService::checkCredentials(const std::string& profile, std::stop_token) {
    if (!loadProfiles().contains(profile))
        throw NotaryError(NotaryError::Kind::credentials, "No Keychain password item found for profile: " + profile);
}

std::string SimulatedNotaryService::submit(const std::filesystem::path& package, const std::string& profile,
                                           std::stop_token stop) {
    checkCredentials(profile, stop);
    std::error_code ec;
    // A link that leads nowhere has nothing to submit either.
    if (!std::filesystem::exists(package, ec))
        throw NotaryError(NotaryError::Kind::other, "Nothing to submit at " + package.string());
    const std::string id = text::lowercased(Uuid::random().text());
    const Scenario chosen = scenario_ ? scenario_() : Scenario::accept;

    std::lock_guard guard(lock_);
    auto submissions = loadSubmissions();
    submissions[id] = Submission{id, package.filename().string(), time::toTimestamp(clock_->now()), chosen,
                                 chosen == Scenario::unavailableThenAccept ? 2 : 0};
    saveSubmissions(submissions);
    return id;
}

NotaryPoll SimulatedNotaryService::nextStatus(Submissions& submissions, const std::string& id) const {
    auto it = submissions.find(id);
    if (it == submissions.end())
        throw NotaryError(NotaryError::Kind::other, "Apple has no submission " + id + ".");
    Submission& s = it->second;
    if (s.failuresLeft > 0) {
        s.failuresLeft -= 1;
        throw NotaryError(NotaryError::Kind::transient, "The network connection was lost. (simulated)");
    }
    const std::chrono::duration<double> elapsed = clock_->now() - std::chrono::system_clock::time_point(s.submittedAt);
    if (elapsed >= delay_)
        return s.scenario == Scenario::rejectUnsignedFile ? NotaryPoll::invalid : NotaryPoll::accepted;
    return NotaryPoll::inProgress;
}

NotaryPoll SimulatedNotaryService::fetchStatus(const std::string& submissionID, const std::string&, std::stop_token) {
    std::lock_guard guard(lock_);
    auto submissions = loadSubmissions();
    try {
        const NotaryPoll poll = nextStatus(submissions, submissionID);
        saveSubmissions(submissions);
        return poll;
    } catch (const NotaryError&) {
        saveSubmissions(submissions); // keeps the lowered failure count
        throw;
    }
}

NotaryLogReport SimulatedNotaryService::fetchLog(const std::string& submissionID, const std::string&,
                                                 const std::string& appName, std::stop_token) {
    std::optional<Submission> found;
    {
        std::lock_guard guard(lock_);
        auto submissions = loadSubmissions();
        if (auto it = submissions.find(submissionID); it != submissions.end())
            found = it->second;
        saveSubmissions(submissions);
    }
    const bool rejected = found && found->scenario == Scenario::rejectUnsignedFile;
    json::Json log = json::Json::object();
    log["jobId"] = submissionID;
    log["status"] = rejected ? "Invalid" : "Accepted";
    log["statusSummary"] = rejected ? "Archive contains critical validation errors" : "Ready for distribution";
    log["issues"] = json::Json::array();
    if (rejected)
        log["issues"].push_back({{"severity", "error"},
                                 {"path", found->filename + "/" + appName + ".app/Contents/Helpers/helper"},
                                 {"message", "The binary is not signed with a valid Developer ID certificate."}});
    std::string bytes;
    try {
        bytes = json::compact(log);
    } catch (const std::exception&) {
    }
    return NotaryLogSummarizer::summarize(std::string_view(bytes), appName);
}

void SimulatedNotaryService::staple(const std::filesystem::path&, std::stop_token) {}
void SimulatedNotaryService::validateStaple(const std::filesystem::path&, std::stop_token) {}
void SimulatedNotaryService::assess(const std::filesystem::path&, bool, std::stop_token) {}

} // namespace qm
