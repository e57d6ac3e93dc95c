/*
 * Builds a plain-text block about the machine and its connected apps, and separately works out a
 * Linux system's name. The summary's text is put together from fields the caller has already
 * filled in: the machine's lines come first, then one line per app, whose readiness is worded by a
 * helper. The system's name takes its own path, from the os-release text through a small line
 * parser, with the kernel release from uname added at the end.
 */
#include "Quillmark/Model/DiagnosticsSummary.hpp"

#include "Platform/Files/Files.hpp"
#include "Platform/Text/Sentence.hpp"

#include <sys/utsname.h>

namespace qm {
namespace {

/// The PRETTY_NAME of the system's os-release file; none when missing.
std::optional<std::string> prettyName() {
    // The first file that gives a name wins; one that is present but has no PRETTY_NAME line falls
    // through to the next.
    for (const char* file : {"/etc/os-release", "/usr/lib/os-release"})
        if (const auto text = files::readIfPresent(file))
            if (auto name = osReleasePrettyName(*text))
                return name;
    return std::nullopt;
}

} // namespace

std::optional<std::string> osReleasePrettyName(std::string_view text) {
    constexpr std::string_view key = "PRETTY_NAME=";
    std::size_t start = 0;
    // Goes line by line and stops at the first match. A last line without a line feed ends at
    // text.size(), and start then passes the end, which stops the loop.
    while (start < text.size()) {
        auto end = text.find('\n', start);
        if (end == std::string_view::npos)
            end = text.size();
        const auto line = text.substr(start, end - start);
        // The key must open the line, so an indented or commented-out entry doesn't match.
        if (line.substr(0, key.size()) == key) {
            auto value = line.substr(key.size());
            // The size check keeps a lone quote character from counting as its own closing
            // partner. Only one matching outer pair is taken off; escapes inside stay as written.
            if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') && value.back() == value.front())
                value = value.substr(1, value.size() - 2);
            // Shown on one line of the summary: no control characters from the file.
            std::string name;
            // The cast matters where char is signed: bytes of UTF-8 letters, 0x80 and up, would be
            // negative and get dropped as control characters.
            for (const char c : value)
                if (static_cast<unsigned char>(c) >= 0x20 && c != 0x7f)
                    name += c;
            return name;
        }
        start = end + 1;
    }
    return std::nullopt;
}

std::string operatingSystemVersion() {
    std::string text = prettyName().value_or("Linux");
    // When uname fails, the name stands alone without a kernel release.
    utsname names{};
    if (uname(&names) == 0)
        text += std::string(" ") + names.release;
    return text;
}

std::string DiagnosticsSummary::readinessText(const Readiness& readiness) {
    switch (readiness.kind) {
    case Readiness::Case::ready:
        return "ready";
    case Readiness::Case::needsSetup:
        return "needsSetup";
    case Readiness::Case::unsupported:
        return "unsupported(reason: \"" + readiness.reason + "\")";
    }
    return "ready";
}

// The track count adds one to the extra tracks for the project's own: two extra tracks read "3
// tracks".
std::string DiagnosticsSummary::appLine(const App& app) {
    const auto& project = app.project;
    // A fixed form for whoever reads reports: the words stay plural for every count.
    const std::string releases =
        app.releaseCount ? std::to_string(*app.releaseCount) + " releases" : "release history still being read";
    // The name set apart: one that starts with a right-to-left letter would lay the whole line out right to left.
    std::string line = text::sentence("{} ({}): ", project.name, project.bundleIdentifier) + releases + ", " +
                       std::to_string(project.extraTracks().size() + 1) + " tracks, readiness " +
                       readinessText(project.readiness) + ", Sparkle " + project.sparkleVersion.value_or("unknown");
    if (app.activeJob)
        line += ", release " + app.activeJob->version + " at " + std::string(json::rawValue(app.activeJob->stage));
    return line;
}

std::string DiagnosticsSummary::text() const {
    std::vector<std::string> lines;
    lines.push_back(appIdentity);
    lines.push_back("macOS " + systemVersion);
    lines.push_back("Xcode " + (xcode ? xcode->version + " (" + xcode->buildVersion + ")" : std::string("not found")));
    lines.push_back(std::string("Apple simulated: ") + (simulateApple ? "yes" : "no"));
    lines.push_back(std::string("Notarization key set up: ") + (notaryKeySetUp ? "yes" : "no"));
    lines.push_back("Exported: " + time::iso8601Seconds(exportedAt));
    // Becomes the blank line after the machine's part, and is there even when no app follows.
    lines.emplace_back();
    for (const auto& app : apps)
        lines.push_back(appLine(app));
    std::string text;
    for (const auto& line : lines)
        text += line + "\n";
    return text;
}

} // namespace qm
