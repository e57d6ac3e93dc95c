/*
 * Turns the JSON of a build's results into a list of issues, and that list into the single problem
 * shown to the user. Parsing reads the errors and then the warnings, taking file and line from
 * each entry's source URL and its fragment. The problem is built from the errors alone; warnings
 * in the list are passed over. Input that is missing or malformed leaves a field unset or a list
 * shorter instead of raising an error, so the user still gets a message.
 */
#include "BuildEngine/ResultBundleIssues.hpp"

#include "Platform/Json/Json.hpp"
#include "Platform/Text/Counted.hpp"
#include "Platform/Text/Sentence.hpp"
#include "Platform/Text/Text.hpp"
#include "Platform/Url/Url.hpp"

#include <limits>
#include <set>

namespace qm::ResultBundleIssues {

namespace {

/// Splits at the first "=" that follows a non-empty name; the value keeps any further "=".
std::vector<std::string> nameAndValue(std::string_view part) {
    // Leading "=" signs are dropped: "=a=b=c" gives "a" and "b=c". An empty value adds no piece,
    // so "a=" gives just "a" and fails the caller's test for two pieces.
    std::size_t begin = part.find_first_not_of('=');
    if (begin == std::string_view::npos)
        return {};
    std::size_t eq = part.find('=', begin);
    if (eq == std::string_view::npos)
        return {std::string(part.substr(begin))};
    std::vector<std::string> pieces{std::string(part.substr(begin, eq - begin))};
    if (eq + 1 < part.size())
        pieces.emplace_back(part.substr(eq + 1));
    return pieces;
}

// Reads fragments such as "EndingLineNumber=14&StartingLineNumber=11", which gives 12. If the name
// occurs more than once, the last usable value wins; an unusable one leaves the earlier result
// alone.
std::optional<std::int64_t> startingLine(std::string_view fragment) {
    std::optional<std::int64_t> line;
    for (const auto& part : text::nonEmptyParts(fragment, '&')) {
        auto pieces = nameAndValue(part);
        if (pieces.size() != 2 || pieces[0] != "StartingLineNumber")
            continue;
        auto value = text::decimalInteger(pieces[1]);
        // The number is counted from 0; one that can't take the step to counting from 1 doesn't fit.
        if (!value || *value == std::numeric_limits<std::int64_t>::max())
            continue;
        line = *value + 1;
    }
    return line;
}

// An entry always yields an issue, however little of it can be read, so the number of issues
// matches the number of entries.
BuildIssue readEntry(const json::Json& entry, bool isError) {
    BuildIssue issue;
    issue.isError = isError;
    auto message = entry.find("message");
    issue.message = message != entry.end() && message->is_string() ? message->get<std::string>() : "Unknown error";
    auto source = entry.find("sourceURL");
    if (source == entry.end() || !source->is_string())
        return issue;
    const std::string text = source->get<std::string>();
    auto url = Url::parse(text);
    // A reference without a scheme ("/a/B.swift#…", "B.swift#…") reads under a placeholder scheme; one whose
    // first segment holds a colon is no reference.
    if (const auto special = text.find_first_of(":/?#"); !url && (special == std::string::npos || text[special] != ':'))
        url = Url::parse("x:" + text);
    if (!url)
        return issue;
    if (auto path = Url::percentDecode(url->path()); path && !path->empty())
        issue.file = *path;
    if (url->fragment())
        issue.line = startingLine(*url->fragment());
    return issue;
}

void readArray(const json::Json& root, const char* key, bool isError, std::vector<BuildIssue>& into) {
    auto it = root.find(key);
    if (it == root.end() || !it->is_array())
        return;
    // All entries are checked before the first is added, so an array with one foreign element
    // contributes nothing rather than a part of its issues.
    for (const auto& entry : *it)
        if (!entry.is_object())
            return; // only an array of objects counts
    for (const auto& entry : *it)
        into.push_back(readEntry(entry, isError));
}

std::string summary(std::size_t errors, const std::set<std::string>& fileNames) {
    const std::size_t files = fileNames.size();
    // Zero errors is a real case: the results may hold only warnings or may not have been
    // readable, although the build failed.
    if (errors == 0)
        return "The build stopped before it finished.";
    const auto n = static_cast<std::int64_t>(errors);
    if (files == 0)
        return text::counted(n, "error", "errors") + " stopped the build.";
    if (files == 1)
        return text::sentence("{} in {}.", text::counted(n, "error", "errors"), *fileNames.begin());
    return text::counted(n, "error", "errors") + " in " +
           text::counted(static_cast<std::int64_t>(files), "file", "files") + ".";
}

} // namespace

std::vector<BuildIssue> parse(std::string_view data) {
    // The last argument turns exceptions off; malformed text comes back as a discarded value,
    // tested next.
    json::Json root = json::Json::parse(data, nullptr, false);
    if (root.is_discarded() || !root.is_object())
        return {};
    std::vector<BuildIssue> issues;
    readArray(root, "errors", true, issues);
    readArray(root, "warnings", false, issues);
    return issues;
}

Problem problem(const std::string& appName, const std::string& version, const std::vector<BuildIssue>& issues,
                const std::string& output) {
    // These pointers refer into the caller's list, which stays unchanged for the whole call.
    std::vector<const BuildIssue*> errors;
    for (const auto& issue : issues)
        if (issue.isError)
            errors.push_back(&issue);

    // A set of bare names, so several errors in one file count as one file in the summary.
    std::set<std::string> fileNames;
    std::string details;
    const BuildIssue* located = nullptr;
    for (const BuildIssue* error : errors) {
        auto name = error->fileName();
        if (name)
            fileNames.insert(*name);
        // The place to open is the first error that has a file, which need not be the first error;
        // linker errors, for example, often have none.
        if (name && !located)
            located = error;
        // Gives "B.swift:12: message", or "B.swift: message" without a line. A line number without
        // a file is left out, since it would point nowhere.
        std::string line;
        if (name) {
            line = *name;
            if (error->line)
                line += ":" + std::to_string(*error->line);
            line += ": " + error->message;
        } else {
            line = error->message;
        }
        if (!details.empty())
            details += "\n";
        details += line;
    }
    // A blank line separates the errors from the build output. With no errors the text would start
    // with those line breaks, which is why it is trimmed below.
    if (!output.empty())
        details += "\n\n" + output;

    Problem p;
    p.kind = Problem::Kind::buildFailed;
    p.severity = Problem::Severity::error;
    p.title = text::sentence("Xcode couldn't build {}", appName);
    p.message = summary(errors.size(), fileNames) +
                " Nothing was sent to Apple, and your notes are saved. Fix it in Xcode, then try again. The version "
                "stays " +
                version + ".";
    p.mainAction = Problem::Action::openInXcode;
    p.secondaryAction = Problem::Action::tryAgain;
    p.details = text::trimmed(details);
    // The problem carries the full path for opening the file, while the details show only its
    // name.
    if (located) {
        p.filePath = located->file;
        p.line = located->line;
    }
    return p;
}

} // namespace qm::ResultBundleIssues
