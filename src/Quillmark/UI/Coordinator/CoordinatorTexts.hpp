#pragma once

#include "Persistence/HistoryImportResult.hpp"
#include "Persistence/HistoryManifest.hpp"
#include "Platform/Time/Timestamp.hpp"
#include "Quillmark/UI/Presentation/DialogService.hpp"
#include "ReleaseCore/Records/Problem.hpp"
#include "ReleaseCore/Records/Release.hpp"
#include "ReleaseCore/Records/ReleaseJob.hpp"

#include <filesystem>
#include <optional>
#include <set>
#include <string>
#include <vector>

// What the coordinator's alerts and panels say, and the paths its helpers act on: pure functions, no widgets.
// The sentences are English, so lists and dates are written the English way (through ICU), whatever the locale.
namespace qm::coordination {

/// Names joined the English way: "A", "A and B", "A, B, and C".
std::string joinedList(const std::vector<std::string>& names);
/// A date in the abbreviated date style and the short time style ("Mar 5, 2026, 3:04 PM"), in the time zone named
/// (the process's own when empty).
std::string abbreviatedDateAndTime(Timestamp date, const std::string& timeZone = {});
/// The calendar day in UTC with dashes: "2026-03-05".
std::string utcDay(Timestamp date);

// History transfer
/// "Quillmark History <day>.zip".
std::string historyFileName(Timestamp now);
/// The question before an export; the apps without an update key backup are named in a warning.
AlertRequest exportHistoryQuestion(const std::vector<std::string>& appsWithoutKeyBackup);
/// The question before an import: who exported it and when, which apps are new and which are here already
/// (matched by bundle identifier).
AlertRequest importHistoryQuestion(const HistoryManifest& manifest, const std::set<std::string>& localBundleIDs,
                                   const std::string& timeZone = {});
/// The body of "History imported": what was added, what each merged app gained, and, when `someNeedAStep`, that
/// some apps need a step on this computer.
std::string importResultText(const HistoryImportResult& result, bool someNeedAStep);

// Diagnostics and feedback
/// "Quillmark Diagnostics <day>.zip".
std::string diagnosticsFileName(Timestamp now);
/// "<short version> (<build>)", each "?" when unknown.
std::string versionText(const std::optional<std::string>& shortVersion, const std::optional<std::string>& build);
AlertRequest exportDiagnosticsQuestion();
/// Where the exported zip went, its path to copy, and "Show File" to show it in the file manager.
AlertRequest diagnosticsSavedAlert(const std::filesystem::path& zip);
/// The question before feedback, with its "Attach diagnostics" box switched on.
AlertRequest feedbackQuestion(const std::string& supportAddress);
std::string feedbackSubject(const std::string& version);
std::string feedbackBody(const std::string& version, const std::string& systemVersion);
/// The mailto address of the feedback mail, its subject and body percent-encoded; none when it can't be built.
std::optional<std::string> feedbackMailto(const std::string& supportAddress, const std::string& subject,
                                          const std::string& body);
/// The alert when no mail app took the mail; it offers to copy the address.
AlertRequest noMailAppAlert(const std::string& supportAddress, bool diagnosticsShown);

// Adding, opening and moving projects
/// The title of the refusal of a file or folder that isn't an Xcode project: "“<name>” isn't an Xcode project".
std::string notAnXcodeProjectTitle(const std::string& fileName);
/// The title over why a project couldn't be pointed at its new place: "<name> wasn't moved".
std::string notMovedTitle(const std::string& appName);

// Cancelling a staged release
AlertRequest alreadyLiveWarning(const std::string& appName, const Release& release);
/// The destructive confirmation; `undecided` adds that the feed couldn't be reached.
AlertRequest cancelStagedQuestion(const std::string& appName, const Release& release, bool undecided);

// Problem actions
/// The how-to shown beside Xcode's accounts when a certificate must be renewed.
Problem certificateHowTo();

/// The file a problem points at, to show in the file manager: inside the job's exported app when the problem's
/// path lies in a built app (".app/") and the exported copy has it (else the exported app itself), otherwise the
/// problem's own file when it exists. None when there is nothing to show, or when a path isn't absolute or climbs
/// with "..": stored paths never lead out of the app they name.
std::optional<std::filesystem::path> problemFileToReveal(const std::optional<Problem>& problem,
                                                         const std::optional<ReleaseJob>& job);

} // namespace qm::coordination
