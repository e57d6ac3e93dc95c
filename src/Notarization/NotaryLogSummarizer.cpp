#include "Notarization/NotaryLogSummarizer.hpp"

#include "Platform/Json/Json.hpp"
#include "Platform/Text/Sentence.hpp"
#include "Platform/Text/Text.hpp"

namespace qm {
namespace {

using json::Json;

Json parseObject(std::string_view log) {
    try {
        Json value = json::parse(log);
        if (value.is_object())
            return value;
    } catch (const std::exception&) {
    }
    return Json::object();
}

std::optional<std::string> stringAt(const Json& object, const char* key) {
    auto it = object.find(key);
    if (it == object.end() || !it->is_string())
        return std::nullopt;
    return it->get<std::string>();
}

std::vector<NotaryIssue> readIssues(const Json& log) {
    std::vector<NotaryIssue> issues;
    auto it = log.find("issues");
    if (it == log.end() || !it->is_array())
        return issues;
    for (const auto& element : *it)
        if (!element.is_object())
            return {}; // one stray element spoils the list
    for (const auto& element : *it) {
        NotaryIssue issue;
        issue.path = stringAt(element, "path");
        issue.message = stringAt(element, "message").value_or("");
        issue.severity = stringAt(element, "severity").value_or("error");
        issues.push_back(std::move(issue));
    }
    return issues;
}

} // namespace

NotaryLogReport NotaryLogSummarizer::summarize(const Bytes& log, const std::string& appName) {
    return summarize(std::string_view(reinterpret_cast<const char*>(log.data()), log.size()), appName);
}

NotaryLogReport NotaryLogSummarizer::summarize(std::string_view log, const std::string& appName) {
    const Json object = parseObject(log);
    const std::string status = stringAt(object, "status").value_or("Unknown");
    std::vector<NotaryIssue> issues = readIssues(object);

    std::vector<const NotaryIssue*> errors;
    for (const auto& issue : issues)
        if (issue.severity == "error")
            errors.push_back(&issue);

    std::string summary;
    if (!errors.empty()) {
        summary = explain(errors.front()->message, appName);
        if (errors.size() >= 2)
            summary += " Apple found " + std::to_string(errors.size() - 1) + " more like it.";
    } else if (text::lowercased(status) == "accepted") {
        summary = text::sentence("Apple notarized {}.", appName);
    } else if (auto statusSummary = stringAt(object, "statusSummary")) {
        summary = "Apple says: " + *statusSummary + ".";
    } else {
        summary = "Apple rejected the archive.";
    }

    Json stored = Json::object();
    stored["jobId"] = object.contains("jobId") ? object.at("jobId") : Json("");
    stored["status"] = status;
    stored["statusSummary"] = object.contains("statusSummary") ? object.at("statusSummary") : Json("");
    Json storedIssues = Json::array();
    for (const auto& issue : issues)
        storedIssues.push_back(
            Json{{"path", issue.path.value_or("")}, {"message", issue.message}, {"severity", issue.severity}});
    stored["issues"] = std::move(storedIssues);

    std::string tidied;
    try {
        tidied = json::pretty(stored);
    } catch (const std::exception&) {
        tidied = std::string(log);
    }

    NotaryLogReport report;
    report.status = status;
    report.summary = std::move(summary);
    report.issues = std::move(issues);
    report.json = Bytes(tidied.begin(), tidied.end());
    return report;
}

std::string NotaryLogSummarizer::explain(const std::string& message, const std::string& app) {
    const std::string lower = text::lowercased(message);
    auto has = [&](std::string_view w) { return lower.find(w) != std::string::npos; };
    if (has("not signed with a valid developer id"))
        return text::sentence("Apple says one file inside {} isn't signed with your Developer ID.", app);
    if (has("secure timestamp"))
        return text::sentence("Apple says a file inside {} is signed without a secure timestamp.", app);
    if (has("hardened runtime"))
        return text::sentence("Apple says a file inside {} doesn't have hardened runtime turned on.", app);
    if (has("get-task-allow"))
        return text::sentence("Apple says {} carries a debugging entitlement (get-task-allow).", app);
    if (has("older than") && has("sdk"))
        return text::sentence("Apple says a file inside {} was built with an SDK that's too old.", app);
    return "Apple says: " + message;
}

} // namespace qm
