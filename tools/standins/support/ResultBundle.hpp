#pragma once

// The result bundle that the stand-in builds leave behind and `xcresulttool get build-results` reads.
// Header-only so tests can write bundles without the support library.
//
// A bundle is a folder (normally named *.xcresult) holding:
//   Info.plist          {"bundleFormat": "quillmark-standin", "formatVersion": 1}
//   build-results.json  the build-results object the tool prints:
//     {"actionTitle": …, "status": "failed"|"succeeded", "errorCount": n, "warningCount": m,
//      "errors": [issue…], "warnings": [issue…], "analyzerWarnings": []}
//   issue: {"issueType": …, "message": …, "targetName": … (optional),
//           "sourceURL": "file:///path#EndingLineNumber=L&StartingLineNumber=L" (optional; lines count from 0)}

#include "Platform/Files/Files.hpp"
#include "Platform/Json/Json.hpp"
#include "Platform/Plist/PlistSerialization.hpp"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace qm::standins {

struct ResultIssue {
    std::string issueType = "Swift Compiler Error";
    std::string message;
    std::optional<std::string> file;          ///< absolute path of the source file
    std::optional<std::int64_t> startingLine; ///< counted from 0, as the bundle stores it
    std::optional<std::string> targetName;
};

struct BuildResults {
    std::string actionTitle = "Archiving project";
    std::vector<ResultIssue> errors;
    std::vector<ResultIssue> warnings;
};

inline constexpr const char* resultBundleInfoFile = "Info.plist";
inline constexpr const char* resultBundleResultsFile = "build-results.json";

/// "file://" and the path with every byte outside the unreserved characters and "/" percent-encoded.
inline std::string fileURL(const std::string& path) {
    static constexpr char digits[] = "0123456789ABCDEF";
    std::string url = "file://";
    for (unsigned char c : path) {
        bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '/' ||
                     c == '-' || c == '.' || c == '_' || c == '~';
        if (plain) {
            url += static_cast<char>(c);
        } else {
            url += '%';
            url += digits[c >> 4];
            url += digits[c & 0x0F];
        }
    }
    return url;
}

inline json::Json issueJson(const ResultIssue& issue) {
    json::Json j = {{"issueType", issue.issueType}, {"message", issue.message}};
    if (issue.targetName)
        j["targetName"] = *issue.targetName;
    if (issue.file) {
        std::string url = fileURL(*issue.file);
        if (issue.startingLine) {
            const std::string line = std::to_string(*issue.startingLine);
            url += "#EndingLineNumber=" + line + "&StartingLineNumber=" + line;
        }
        j["sourceURL"] = url;
    }
    return j;
}

inline json::Json buildResultsJson(const BuildResults& results) {
    json::Json errors = json::Json::array();
    json::Json warnings = json::Json::array();
    for (const auto& e : results.errors)
        errors.push_back(issueJson(e));
    for (const auto& w : results.warnings)
        warnings.push_back(issueJson(w));
    return {{"actionTitle", results.actionTitle},
            {"status", results.errors.empty() ? "succeeded" : "failed"},
            {"errorCount", results.errors.size()},
            {"warningCount", results.warnings.size()},
            {"errors", errors},
            {"warnings", warnings},
            {"analyzerWarnings", json::Json::array()}};
}

/// Writes a bundle, replacing any earlier one at that place. Throws FileError.
inline void writeResultBundle(const std::filesystem::path& bundle, const BuildResults& results) {
    std::error_code ec;
    std::filesystem::remove_all(bundle, ec);
    std::filesystem::create_directories(bundle, ec);
    if (ec)
        throw FileError("Couldn't make the result bundle " + bundle.string() + ": " + ec.message());
    PlistDict info{{"bundleFormat", "quillmark-standin"}, {"formatVersion", 1}};
    files::writeAtomically(bundle / resultBundleInfoFile, PlistSerialization::xml(PlistValue(std::move(info))));
    files::writeAtomically(bundle / resultBundleResultsFile, buildResultsJson(results).dump(2) + "\n");
}

/// The build-results object of a bundle; none when the folder is no readable bundle.
inline std::optional<json::Json> readResultBundle(const std::filesystem::path& bundle) {
    try {
        PlistValue info = PlistSerialization::readFile(bundle / resultBundleInfoFile);
        const PlistValue* format = info.find("bundleFormat");
        if (format == nullptr || format->string() == nullptr || *format->string() != "quillmark-standin")
            return std::nullopt;
        auto text = files::readIfPresent(bundle / resultBundleResultsFile);
        if (!text)
            return std::nullopt;
        json::Json results = json::Json::parse(*text, nullptr, false);
        if (results.is_discarded() || !results.is_object())
            return std::nullopt;
        return results;
    } catch (const Error&) {
        return std::nullopt;
    }
}

} // namespace qm::standins
