#pragma once

#include "Appcast/HostKind.hpp"
#include "Diagnostics/DiagnosticLog.hpp"
#include "Hosting/FileDigest.hpp"
#include "Platform/Concurrency/Clock.hpp"
#include "Platform/Http/HTTPFetching.hpp"
#include "ReleaseCore/Records/Problem.hpp"

#include <chrono>
#include <cstdint>
#include <exception>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace qm {

/// A file that must be live at its public address with exactly this length and digest.
struct ExpectedFile {
    std::string filename; ///< as the user sees it; also used for the one-folder-up probe
    Url url;
    std::int64_t length = 0;
    std::string sha256; ///< digest text form

    friend bool operator==(const ExpectedFile&, const ExpectedFile&) = default;
};

/// Either live, or the one problem to show.
struct UploadCheckOutcome {
    std::optional<Problem> problem;

    static UploadCheckOutcome live() { return {}; }
    static UploadCheckOutcome failed(Problem problem) { return {std::move(problem)}; }
    bool isLive() const { return !problem; }

    friend bool operator==(const UploadCheckOutcome&, const UploadCheckOutcome&) = default;
};

/// Checks over plain HTTP, as users' Macs see it, that the feed lists the expected build and every file is
/// served with the length and digest Quillmark made. Tells a stale cache from a missing upload (by the feed's
/// "Age" header, asked twice) and a missing file from one uploaded a folder too high.
class UploadVerifier final {
public:
    /// The app waits two seconds between the two feed requests of the age probe.
    UploadVerifier(std::shared_ptr<HTTPFetching> fetcher, Clock::Duration ageProbeDelay, std::shared_ptr<Clock> clock);

    /// Blocking. Every failure becomes a problem; only a stop request ends it with CancellationError. The feed's
    /// newest build must be `build`; with `releaseBuild` the feed must list that one too, since the newest may be
    /// another track's release, live before this one.
    UploadCheckOutcome verify(const std::string& appName, const std::string& version, const Url& feedURL,
                              const std::string& build, const std::vector<ExpectedFile>& files,
                              std::stop_token stop = {},
                              const std::optional<std::string>& releaseBuild = std::nullopt) const;

    /// Blocking. The check of a staged feed update: the feed at `feedURL` must be, byte for byte, the staged file
    /// (`staged`, its length and digest), since an old feed usually lists the same newest build; then, when
    /// `build` is given, list it as its newest, and every file must be live. Any other feed there is the old copy,
    /// a cache still serving it told apart from an upload that never happened as for a release.
    UploadCheckOutcome verifyStagedFeed(const std::string& appName, const std::string& version, const Url& feedURL,
                                        const FileDigest& staged, const std::optional<std::string>& build,
                                        const std::vector<ExpectedFile>& files, std::stop_token stop = {}) const;

private:
    UploadCheckOutcome check(const std::string& appName, const std::string& version, const Url& feedURL,
                             const FileDigest* staged, const std::optional<std::string>& build,
                             const std::optional<std::string>& releaseBuild, const std::vector<ExpectedFile>& files,
                             std::stop_token stop) const;
    /// Whether an out-of-date feed came from a cache: always on a caching network, else when its "Age" grew
    /// between the first answer and a second request made `ageProbeDelay` later.
    bool servedFromCache(const Url& feedURL, const HTTPResponse& first, HostKind kind, std::stop_token stop) const;
    /// `missing`: the release the feed lacks as the messages name it, with its build when the feed lists its version
    /// under another one; none when the feed lists the build looked for beside a newer one, so it isn't the feed
    /// Quillmark made. `builds`: the details' line on what the feed lists and what it should.
    Problem staleFeedProblem(const std::string& feed, const std::optional<std::string>& missing, const Url& feedURL,
                             const std::string& builds, const HTTPResponse& first, HostKind kind,
                             std::stop_token stop) const;
    Problem missingFileProblem(const std::string& filename, const Url& address, const HTTPResponse& answer,
                               const std::string& appName, HostKind kind, std::stop_token stop) const;

    std::shared_ptr<HTTPFetching> fetcher_;
    Clock::Duration ageProbeDelay_;
    std::shared_ptr<Clock> clock_;
    DiagnosticLog log_;
};

namespace verification {

/// How to upload a file by hand, by kind of host.
std::vector<std::string> uploadSteps(const std::string& file, HostKind kind);
/// How to clear a cached copy, by kind of host.
std::vector<std::string> cacheSteps(const std::string& file, HostKind kind);
Problem mismatchProblem(const ExpectedFile& file, const std::string& detail, HostKind kind);
Problem plainMissingProblem(const std::string& file, int status, HostKind kind);
Problem misplacedFileProblem(const std::string& file, const std::string& folder, const Url& candidate,
                             const Url& address, const std::string& app, HostKind kind);
Problem unreachableProblem(const std::exception& error, const Url& address);
/// The feed on the host isn't the staged one: still cached (`cached`), or the staged one never uploaded.
Problem oldFeedProblem(const std::string& feed, const FileDigest& served, const FileDigest& staged, bool cached,
                       const HTTPResponse& first, HostKind kind);
/// The "Age" header as a signed whole number; none when missing, empty or not such a number.
std::optional<std::int64_t> ageHeader(const HTTPResponse& answer);
/// One "Name: value" line for each caching header the answer carries.
std::string cacheHeaderSummary(const HTTPResponse& answer);

} // namespace verification

} // namespace qm
