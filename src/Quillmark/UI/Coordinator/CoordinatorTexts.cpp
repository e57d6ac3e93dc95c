/*
 * Builds the wording the coordinator shows: alert requests, file names, result texts and the
 * feedback link, plus the choice of which file to reveal for a problem. The functions keep no
 * state between calls apart from one shared locale, and they show nothing themselves; the caller
 * presents the result and acts on the answer. Callers recognise an answer by the button's
 * position, so the order of each button list is part of the contract. Longer texts are gathered as
 * parts, with those that don't apply left out, and joined at the end.
 */
#include "Quillmark/UI/Coordinator/CoordinatorTexts.hpp"

#include "Platform/Text/Counted.hpp"
#include "Platform/Text/Isolation.hpp"
#include "Platform/Text/Sentence.hpp"
#include "Quillmark/UI/Desktop/Workspace.hpp"

#include <QByteArray>

#include <unicode/datefmt.h>
#include <unicode/listformatter.h>
#include <unicode/locid.h>
#include <unicode/timezone.h>
#include <unicode/unistr.h>

#include <chrono>
#include <memory>
#include <system_error>

namespace qm::coordination {

namespace {

/// The sentences around lists and dates are English.
const icu::Locale& english() {
    // Built on the first call and then shared, so returning a reference is fine for the life of
    // the program.
    static const icu::Locale locale("en_US");
    return locale;
}

std::string utf8(const icu::UnicodeString& text) {
    std::string out;
    text.toUTF8String(out);
    return out;
}

// Puts one blank line between parts and none at either end; an empty list gives an empty text.
std::string paragraphs(const std::vector<std::string>& parts) {
    std::string text;
    for (const auto& part : parts) {
        if (!text.empty())
            text += "\n\n";
        text += part;
    }
    return text;
}

// Works on the UTF-8 bytes. Letters, digits, hyphen, dot, underscore and tilde stay as they are,
// as do the characters in keep; a space becomes %20 and an ampersand %26.
std::string percentEncoded(const std::string& text, const QByteArray& keep = {}) {
    return QByteArray::fromStdString(text).toPercentEncoding(keep).toStdString();
}

} // namespace

// Joins names as an English sentence would: two give "Tally and Quire", three give "Tally, Quire,
// and Folio".
std::string joinedList(const std::vector<std::string>& names) {
    UErrorCode status = U_ZERO_ERROR;
    const std::unique_ptr<icu::ListFormatter> formatter(icu::ListFormatter::createInstance(english(), status));
    std::vector<icu::UnicodeString> items;
    items.reserve(names.size());
    // Each name set apart, as `text::sentence` sets a name apart: the list is one of our sentences' parts.
    for (const auto& name : names)
        items.push_back(icu::UnicodeString::fromUTF8(text::isolated(name)));
    icu::UnicodeString joined;
    // The formatter may be null when creation failed, so the status is tested before it is used.
    // The same status then goes into format(), which lets the one check below catch a failure of
    // either step.
    if (U_SUCCESS(status))
        formatter->format(items.data(), static_cast<int32_t>(items.size()), joined, status);
    if (U_FAILURE(status)) {
        // ICU's English data ships with the library; without it, commas still read as a list.
        std::string plain;
        for (const auto& name : names)
            plain += (plain.empty() ? "" : ", ") + text::isolated(name);
        return plain;
    }
    return utf8(joined);
}

std::string abbreviatedDateAndTime(Timestamp date, const std::string& timeZone) {
    const std::unique_ptr<icu::DateFormat> format(
        icu::DateFormat::createDateTimeInstance(icu::DateFormat::kMedium, icu::DateFormat::kShort, english()));
    // Without a formatter the date is still shown, in ISO form, and the time zone isn't applied.
    if (!format)
        return time::iso8601Seconds(date);
    // The format takes ownership of the new zone, so it isn't deleted here. An identifier ICU
    // doesn't know gives a zone that behaves as GMT, not null; an empty one leaves the system's
    // default zone in place.
    if (!timeZone.empty())
        format->adoptTimeZone(icu::TimeZone::createTimeZone(icu::UnicodeString::fromUTF8(timeZone)));
    icu::UnicodeString text;
    // UDate counts milliseconds since 1970 and the count is passed unscaled, so Timestamp has to
    // tick in milliseconds too.
    format->format(static_cast<UDate>(date.time_since_epoch().count()), text);
    return utf8(text);
}

std::string utcDay(Timestamp date) {
    // Relies on the ISO text starting with a four-digit year: "2031-04-09T08:15:00Z" is cut to
    // "2031-04-09".
    return time::iso8601(date).substr(0, 10);
}

std::string historyFileName(Timestamp now) {
    return "Quillmark History " + utcDay(now) + ".zip";
}

AlertRequest exportHistoryQuestion(const std::vector<std::string>& appsWithoutKeyBackup) {
    AlertRequest request;
    request.messageText = "Export Quillmark's history to move it to another Mac?";
    std::vector<std::string> parts{
        "The file holds every app's settings, release tracks, imported feed, and release records, so the other Mac "
        "numbers builds after yours and keeps the history.",
        "It doesn't hold update keys, the notarization key, release files, or archives. Update keys move with their "
        "backups: restore each on the other Mac, and Quillmark finds it."};
    // The warning names only apps without a recorded backup, and the paragraph is left out when
    // there are none.
    if (!appsWithoutKeyBackup.empty())
        parts.push_back("No update key backup is on record for " + joinedList(appsWithoutKeyBackup) +
                        ". Save one in App Settings \u2192 Signing before you move.");
    request.informativeText = paragraphs(parts);
    request.buttons = {AlertButton{"Save\u2026"}, AlertButton{"Cancel", false, true}};
    return request;
}

AlertRequest importHistoryQuestion(const HistoryManifest& manifest, const std::set<std::string>& localBundleIDs,
                                   const std::string& timeZone) {
    // The title names every app in the file, and each app also lands in exactly one of the other
    // two lists. With Tally already on this Mac and Quire not, the title has both, "Added" has
    // Quire and "Already here" has Tally.
    std::vector<std::string> all, added, here;
    for (const auto& app : manifest.apps) {
        // The conditional picks the list itself, not a copy, so the name is appended to the real
        // vector. Matching goes by bundle identifier, so an app with a different name on this Mac
        // still counts as here.
        all.push_back(app.name);
        (localBundleIDs.count(app.bundleIdentifier) > 0 ? here : added).push_back(app.name);
    }
    AlertRequest request;
    request.messageText = "Import history for " + joinedList(all) + "?";
    std::vector<std::string> parts{text::sentence(
        "Exported {} by {}.", abbreviatedDateAndTime(manifest.exportedAt, timeZone), manifest.exportedBy)};
    if (!added.empty())
        parts.push_back("Added: " + joinedList(added) + ".");
    if (!here.empty())
        parts.push_back("Already here: " + joinedList(here) +
                        ". They get only the releases they're missing; their settings stay as they are.");
    parts.push_back("Nothing on this Mac is overwritten.");
    request.informativeText = paragraphs(parts);
    request.buttons = {AlertButton{"Import"}, AlertButton{"Cancel", false, true}};
    return request;
}

// Added apps share one sentence, while each merged app gets its own paragraph because its count
// differs. With nothing added or merged and no step needed, the text is empty.
std::string importResultText(const HistoryImportResult& result, bool someNeedAStep) {
    std::vector<std::string> parts;
    if (!result.added.empty())
        parts.push_back("Added " + joinedList(result.added) + ".");
    for (const auto& merged : result.merged) {
        if (merged.releases == 0)
            parts.push_back(text::sentence("{} already had every release.", merged.name));
        else
            parts.push_back(
                text::sentence("{} gained {}.", merged.name, text::counted(merged.releases, "release", "releases")));
    }
    if (someNeedAStep)
        parts.push_back("Some apps need a step on this Mac, like restoring their update key or locating their "
                        "project. Their home shows what.");
    return paragraphs(parts);
}

std::string diagnosticsFileName(Timestamp now) {
    return "Quillmark Diagnostics " + utcDay(now) + ".zip";
}

// Either part may be unknown by itself: version 2.1 without a build reads "2.1 (?)".
std::string versionText(const std::optional<std::string>& shortVersion, const std::optional<std::string>& build) {
    return shortVersion.value_or("?") + " (" + build.value_or("?") + ")";
}

AlertRequest exportDiagnosticsQuestion() {
    AlertRequest request;
    request.messageText = "Export diagnostics to send with a report?";
    request.informativeText = "Quillmark saves a .zip with:\n"
                              "\u2022 Its logs, with secrets removed\n"
                              "\u2022 Each app's settings, release records, and recent releases' steps\n"
                              "\u2022 Your Quillmark, macOS, and Xcode versions\n"
                              "\n"
                              "It never includes your keys, passwords, notarization key, update keys, backups, or "
                              "your apps' files. Paths in your home folder show as ~.";
    request.buttons = {AlertButton{"Save\u2026"}, AlertButton{"Cancel", false, true}};
    return request;
}

AlertRequest diagnosticsSavedAlert(const std::filesystem::path& zip) {
    AlertRequest request;
    request.messageText = "Diagnostics exported";
    request.informativeText =
        text::sentence("{} is in {}. Attach it to your report.", zip.filename().string(), zip.parent_path().string());
    // The sentence above splits the path into name and folder; the field has it whole.
    request.textField = AlertTextField{zip.string(), "", "Path", true};
    request.buttons = {AlertButton{"Show File"}, AlertButton{"OK", false, true}};
    return request;
}

AlertRequest feedbackQuestion(const std::string& supportAddress) {
    AlertRequest request;
    request.messageText = "Send feedback about Quillmark?";
    request.informativeText = "Quillmark starts an email to " + supportAddress +
                              " in your mail app. Diagnostics help with a problem: logs and release records with "
                              "secrets removed, never keys, passwords, or your apps' files.";
    request.checkBox = AlertCheckBox{"Attach diagnostics", true};
    request.buttons = {AlertButton{"Write Email"}, AlertButton{"Cancel", false, true}};
    return request;
}

std::string feedbackSubject(const std::string& version) {
    return "Quillmark " + version + " feedback";
}

std::string feedbackBody(const std::string& version, const std::string& systemVersion) {
    return "What happened, or what would you like Quillmark to do?\n\n\nWhat did you expect instead?\n\n\n\u2014\n"
           "Quillmark " +
           version + ", macOS " + systemVersion;
}

std::optional<std::string> feedbackMailto(const std::string& supportAddress, const std::string& subject,
                                          const std::string& body) {
    // Subject and body are encoded in full, so an ampersand, question mark or line break in them
    // can't end a field early. Only the address keeps its @ sign.
    const std::string address = "mailto:" + percentEncoded(supportAddress, "@") +
                                "?subject=" + percentEncoded(subject) + "&body=" + percentEncoded(body);
    // The finished link is tested, not its parts, so the caller gets either a link that passed the
    // check or nothing.
    if (!workspace::isOpenableLink(address))
        return std::nullopt;
    return address;
}

AlertRequest noMailAppAlert(const std::string& supportAddress, bool diagnosticsShown) {
    AlertRequest request;
    request.messageText = "No mail app is set up";
    request.informativeText = "Email " + supportAddress + " from any device" +
                              (diagnosticsShown ? ", and attach the diagnostics Quillmark is showing in Finder." : ".");
    request.buttons = {AlertButton{"Copy Address"}, AlertButton{"OK", false, true}};
    return request;
}

std::string notAnXcodeProjectTitle(const std::string& fileName) {
    return text::sentence("\u201c{}\u201d isn't an Xcode project", fileName);
}

std::string notMovedTitle(const std::string& appName) {
    return text::sentence("{} wasn't moved", appName);
}

// Offers OK alone: once the feed lists the build, confirmCancel has no answer that leads to
// cancelling.
AlertRequest alreadyLiveWarning(const std::string& appName, const Release& release) {
    AlertRequest request;
    request.style = AlertStyle::warning;
    request.messageText = text::sentence("{} {} is already in your live feed", appName, release.version);
    request.informativeText = "Your host's appcast.xml lists build " + release.build +
                              ", so people may already be getting it. Cancelling would delete files they download. "
                              "Finish the upload and check it instead.";
    request.buttons = {AlertButton{"OK"}};
    return request;
}

AlertRequest cancelStagedQuestion(const std::string& appName, const Release& release, bool undecided) {
    AlertRequest request;
    request.style = AlertStyle::critical;
    request.messageText = text::sentence("Cancel {} {} ({})?", appName, release.version, release.build);
    request.informativeText = text::sentence(
        "Canceling a release deletes the version's Quillmark files including: the three files to upload, its Xcode "
        "archive, and the record of it. They go to the Trash. Build {} becomes free for your next release.\n\nYour {} "
        "project isn't affected: its code, settings, and version number stay exactly as they are. Nothing on your "
        "host changes either.",
        release.build, appName);
    // Undecided means the feed gave no answer, which is different from an answer that the build
    // isn't listed. The user may still cancel, but is told that the check didn't happen.
    if (undecided)
        request.informativeText += "\n\nQuillmark couldn't reach your feed to confirm this release isn't uploaded.";
    // confirmCancel cancels on button 0, so Cancel Release has to stay first.
    request.buttons = {AlertButton{"Cancel Release", true, false}, AlertButton{"Keep It", false, true}};
    return request;
}

Problem certificateHowTo() {
    Problem problem;
    problem.kind = Problem::Kind::certificateMissing;
    problem.severity = Problem::Severity::error;
    problem.title = "Renew your certificate in Xcode";
    problem.message = "Xcode manages Developer ID certificates for your team.";
    problem.howTo = {
        "In Xcode, choose Xcode \u2192 Settings, then click Accounts.",
        "Select your Apple ID and team, then click Manage Certificates.",
        "Click + and choose Developer ID Application.",
        "Come back to Quillmark; it finds the new certificate on its own.",
    };
    return problem;
}

// Prefers the same file inside the job's exported app over the path the problem names. For
// /Build/Tally.app/Contents/Info.plist and an app exported to /Out/Tally.app, the result is
// /Out/Tally.app/Contents/Info.plist if it exists, else /Out/Tally.app. Without an exported app,
// or without ".app/" in the path, the path itself is used if it is acceptable and exists.
std::optional<std::filesystem::path> problemFileToReveal(const std::optional<Problem>& problem,
                                                         const std::optional<ReleaseJob>& job) {
    namespace fs = std::filesystem;
    if (!problem || !problem->filePath)
        return std::nullopt;
    const std::string& path = *problem->filePath;
    // With an error code, exists() doesn't throw; a path that can't be examined counts as absent.
    std::error_code error;
    if (job && job->exportedAppPath) {
        // The first match is the outermost bundle, so a helper app nested inside it stays part of
        // the rest.
        if (const auto inside = path.find(".app/"); inside != std::string::npos) {
            const fs::path app(*job->exportedAppPath);
            if (!workspace::isAcceptablePath(app))
                return std::nullopt;
            // The rest is joined only as a path below the app: never absolute, never climbing out.
            const fs::path rest(path.substr(inside + 5));
            // Joining an absolute path would replace the app's path altogether: "Tally.app//etc"
            // leaves "/etc" as the rest. The slash put in front is only for the check; the join
            // below uses the rest without it.
            if (!rest.empty() && !rest.has_root_path() && workspace::isAcceptablePath(fs::path("/") / rest)) {
                const fs::path candidate = app / rest;
                if (fs::exists(candidate, error))
                    return candidate;
            }
            return app;
        }
    }
    const fs::path file(path);
    if (workspace::isAcceptablePath(file) && fs::exists(file, error))
        return file;
    return std::nullopt;
}

} // namespace qm::coordination
