#include "Notarization/NotarytoolService.hpp"

#include "Notarization/NotaryError.hpp"
#include "Notarization/NotaryLogSummarizer.hpp"
#include "Platform/Json/Json.hpp"
#include "Platform/Text/Text.hpp"

namespace qm {
namespace {

json::Json parseObjectOrEmpty(const std::string& text) {
    try {
        auto value = json::parse(text);
        if (value.is_object())
            return value;
    } catch (const std::exception&) {
    }
    return json::Json::object();
}

} // namespace

NotarytoolService::NotarytoolService(ToolRunning& runner, ToolPaths tools, std::optional<std::string> developerDir)
    : runner_(&runner), tools_(std::move(tools)), developerDir_(std::move(developerDir)) {}

CommandPlan NotarytoolService::plan(std::vector<std::string> arguments, double timeout) const {
    CommandPlan plan;
    plan.executable = tools_.xcrun();
    plan.arguments.reserve(arguments.size() + 1);
    plan.arguments.push_back("notarytool");
    for (auto& a : arguments)
        plan.arguments.push_back(std::move(a));
    if (developerDir_)
        plan.environment["DEVELOPER_DIR"] = *developerDir_;
    plan.timeout = timeout;
    return plan;
}

ToolOutput NotarytoolService::run(const CommandPlan& plan, std::stop_token stop) const {
    ToolOutput output = runner_->runCollectingOutput(plan, std::move(stop));
    if (!output.succeeded())
        throw NotaryError::classify(output);
    return output;
}

void NotarytoolService::storeCredentials(const std::string& profile, const std::filesystem::path& keyFile,
                                         const std::string& keyID, const std::string& issuerID, std::stop_token stop) {
    run(plan({"store-credentials", profile, "--key", keyFile.string(), "--key-id", keyID, "--issuer", issuerID},
             storeCredentialsTimeout),
        std::move(stop));
}

void NotarytoolService::checkCredentials(const std::string& profile, std::stop_token stop) {
    run(plan({"history", "--keychain-profile", profile, "--output-format", "json"}, historyTimeout), std::move(stop));
}

std::string NotarytoolService::submit(const std::filesystem::path& package, const std::string& profile,
                                      std::stop_token stop) {
    const ToolOutput output =
        run(plan({"submit", package.string(), "--keychain-profile", profile, "--no-wait", "--output-format", "json"},
                 submitTimeout),
            std::move(stop));
    const auto object = parseObjectOrEmpty(output.stdoutText());
    auto id = object.find("id");
    if (id != object.end() && id->is_string())
        return id->get<std::string>();
    throw NotaryError(NotaryError::Kind::other, "notarytool didn't return a submission ID: " + output.combinedText());
}

NotaryPoll NotarytoolService::fetchStatus(const std::string& submissionID, const std::string& profile,
                                          std::stop_token stop) {
    const ToolOutput output =
        run(plan({"info", submissionID, "--keychain-profile", profile, "--output-format", "json"}, infoTimeout),
            std::move(stop));
    const auto object = parseObjectOrEmpty(output.stdoutText());
    std::optional<std::string> status;
    if (auto it = object.find("status"); it != object.end() && it->is_string())
        status = it->get<std::string>();
    return parseStatus(status);
}

NotaryLogReport NotarytoolService::fetchLog(const std::string& submissionID, const std::string& profile,
                                            const std::string& appName, std::stop_token stop) {
    // notarytool prints the log itself as JSON, so no output format is asked for.
    const ToolOutput output =
        run(plan({"log", submissionID, "--keychain-profile", profile}, logTimeout), std::move(stop));
    return NotaryLogSummarizer::summarize(output.stdout, appName);
}

NotaryPoll NotarytoolService::parseStatus(const std::optional<std::string>& status) {
    if (!status)
        return NotaryPoll::inProgress;
    const std::string lower = text::lowercased(*status);
    if (lower == "accepted")
        return NotaryPoll::accepted;
    if (lower == "invalid" || lower == "rejected")
        return NotaryPoll::invalid;
    return NotaryPoll::inProgress;
}

} // namespace qm
