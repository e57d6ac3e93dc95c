/*
 * Decides whether an update feed and its files are live on a host, and stops at the first thing
 * that doesn't hold. Both public checks run one sequence: fetch the feed, parse it, compare it
 * with a staged digest if there is one, look at the builds it lists, then probe and download the
 * files in turn. The feed's answer is kept for the whole run, since its headers give the host kind
 * and the first age reading that helps tell a cached feed from a missing upload. Network errors
 * become problems, while CancellationError is rethrown around each request, so a stop doesn't pass
 * for a host failure.
 */
#include "Hosting/UploadVerifier.hpp"

#include "Appcast/AppcastImporter.hpp"
#include "Platform/Concurrency/CancellationError.hpp"
#include "Platform/Crypto/Sha256.hpp"
#include "Platform/Text/Counted.hpp"
#include "Platform/Text/Sentence.hpp"
#include "Platform/Text/Text.hpp"
#include "ReleaseCore/Records/BuildNumber.hpp"
#include "ReleaseCore/Records/Constants.hpp"
#include "ReleaseCore/Records/ImportedFeed.hpp"

#include <algorithm>

namespace qm {

using namespace verification;

// The fetcher and the clock are used without a null test, so both pointers must be set. The delay
// and the clock serve only the wait in servedFromCache.
UploadVerifier::UploadVerifier(std::shared_ptr<HTTPFetching> fetcher, Clock::Duration ageProbeDelay,
                               std::shared_ptr<Clock> clock)
    : fetcher_(std::move(fetcher)), ageProbeDelay_(ageProbeDelay), clock_(std::move(clock)), log_("verify-upload") {}

UploadCheckOutcome UploadVerifier::verify(const std::string& appName, const std::string& version, const Url& feedURL,
                                          const std::string& build, const std::vector<ExpectedFile>& files,
                                          std::stop_token stop, const std::optional<std::string>& releaseBuild) const {
    // The null pointer turns off the byte comparison: this check judges the feed by the builds it
    // lists.
    return check(appName, version, feedURL, nullptr, build, releaseBuild, files, stop);
}

UploadCheckOutcome UploadVerifier::verifyStagedFeed(const std::string& appName, const std::string& version,
                                                    const Url& feedURL, const FileDigest& staged,
                                                    const std::optional<std::string>& build,
                                                    const std::vector<ExpectedFile>& files,
                                                    std::stop_token stop) const {
    // The digest goes on as a pointer to the caller's object, which is only read before this
    // returns. No release build is passed, so the newest build is the only one looked for, and
    // only when it is given.
    return check(appName, version, feedURL, &staged, build, std::nullopt, files, stop);
}

UploadCheckOutcome UploadVerifier::check(const std::string& appName, const std::string& version, const Url& feedURL,
                                         const FileDigest* staged, const std::optional<std::string>& build,
                                         const std::optional<std::string>& releaseBuild,
                                         const std::vector<ExpectedFile>& files, std::stop_token stop) const {
    const std::string feedName = feedURL.lastPathComponent();
    // Declared outside the try because the headers and the body are both needed long after the
    // request.
    HTTPFetching::Body feed;
    try {
        feed = fetcher_->fetch(feedURL, Constants::maxFeedBytes, stop);
    } catch (const CancellationError&) {
        // Must stay ahead of the general handler, which could otherwise report a stop as an
        // unreachable host.
        throw;
    } catch (const std::exception& error) {
        return UploadCheckOutcome::failed(unreachableProblem(error, feedURL));
    }
    // One host kind for every message, the files' included: the feed's host tells the most.
    const HostKind kind = detectHostKind(feedURL, feed.response);
    // Only 200 goes on. Any other status, even another 2xx, counts as a missing feed, and
    // missingFileProblem may then send one more request to look a folder higher.
    if (feed.response.statusCode != 200) {
        return UploadCheckOutcome::failed(missingFileProblem(feedName, feedURL, feed.response, appName, kind, stop));
    }
    std::vector<ImportedItem> items;
    try {
        // Parsing comes before the digest comparison, so a body the parser rejects is reported as
        // a wrong file and not as an old feed, even when a staged digest was given.
        items = AppcastImporter::parse(feed.body).items;
    } catch (const std::exception& error) {
        return UploadCheckOutcome::failed(Problem{
            .kind = Problem::Kind::hostMismatch,
            .severity = Problem::Severity::error,
            .title = text::sentence("The {} on your host isn't a feed", feedName),
            .message = text::sentence("Upload the {} Quillmark made, then check again.", feedName),
            .mainAction = Problem::Action::showMeHow,
            .secondaryAction = Problem::Action::checkAgain,
            .details = feedURL.text() + "\n" + error.what(),
            .filePath = std::nullopt,
            .line = std::nullopt,
            .howTo = uploadSteps(feedName, kind),
            .releaseID = std::nullopt,
        });
    }
    if (staged != nullptr) {
        // Hashes the body already in memory, so the bytes compared are the very ones parsed above.
        // A second fetch could bring another copy.
        const FileDigest served{hexDigest(Sha256::digest(feed.body)), static_cast<std::int64_t>(feed.body.size())};
        if (served != *staged) {
            // Asked only after a mismatch, because it may wait and fetch the feed again. A
            // matching feed costs neither.
            const bool cached = servedFromCache(feedURL, feed.response, kind, stop);
            return UploadCheckOutcome::failed(oldFeedProblem(feedName, served, *staged, cached, feed.response, kind));
        }
    }
    std::vector<std::string> builds;
    for (const ImportedItem& item : items)
        builds.push_back(item.build);
    // When this holds no value it differs from any expected build, so the check below fails and
    // the details print "none".
    const auto newest = BuildNumber::highest(builds);
    // Builds are compared as exact text: 42 and 042 count as two different builds.
    const auto listed = [&](const std::string& wanted) {
        return std::find(builds.begin(), builds.end(), wanted) != builds.end();
    };
    // The feed may list the version already, under another build (a track's release of it, or the one before a
    // re-release): then only the build tells the missing one apart.
    const auto missing = [&](const std::string& wanted) {
        // With version 2.0 and build 42 wanted, a feed that has 2.0 under build 41 gives "2.0
        // (build 42)", and a feed without any 2.0 gives plain "2.0".
        const bool versionListed = std::any_of(items.begin(), items.end(), [&](const ImportedItem& item) {
            return item.displayVersion() == version && item.build != wanted;
        });
        return versionListed ? version + " (build " + wanted + ")" : version;
    };
    // Skipped when no build is given. With 42 expected, a feed of 41 and 43 has 43 as its newest
    // and lacks 42, so the message names the release. A feed of 42 and 43 fails as well, but lacks
    // nothing to name.
    if (build && newest != *build) {
        // One that lists the build itself beside a newer one lacks nothing: it isn't the feed Quillmark made.
        const std::optional<std::string> lacking = listed(*build) ? std::nullopt : std::optional(missing(*build));
        return UploadCheckOutcome::failed(
            staleFeedProblem(feedName, lacking, feedURL,
                             "Newest build on your host: " + newest.value_or("none") + ". Expected: " + *build + ".",
                             feed.response, kind, stop));
    }
    // Reached only when the newest build is right or wasn't asked for. With 50 expected as the
    // newest and 42 as the release, a feed that lists 50 but not 42 fails here.
    if (releaseBuild && !listed(*releaseBuild)) {
        return UploadCheckOutcome::failed(staleFeedProblem(feedName, missing(*releaseBuild), feedURL,
                                                           "Newest build on your host: " + newest.value_or("none") +
                                                               ". Missing: " + *releaseBuild + ".",
                                                           feed.response, kind, stop));
    }

    // The first file that fails ends the check, so later ones aren't requested. With an empty list
    // the feed alone decides.
    for (const ExpectedFile& file : files) {
        HTTPResponse head;
        try {
            head = fetcher_->head(file.url, stop);
        } catch (const CancellationError&) {
            throw;
        } catch (const std::exception& error) {
            return UploadCheckOutcome::failed(unreachableProblem(error, file.url));
        }
        if (head.statusCode != 200) {
            return UploadCheckOutcome::failed(missingFileProblem(file.filename, file.url, head, appName, kind, stop));
        }
        // A wrong size shows without downloading the file; an unreadable header leaves it to the download, and so
        // does an encoded answer, whose length isn't the file's.
        const auto encoding = head.header("Content-Encoding");
        // A missing header, a blank one and "identity" all mean the length is the file's own. Any
        // other text counts as encoded, which only skips this early test; the download still
        // decides.
        const bool encoded = encoding && text::trimmed(*encoding) != "identity" && !text::trimmed(*encoding).empty();
        if (const auto header = head.header("Content-Length"); header && !encoded) {
            // For a file of 5000 bytes, a reported 4800 ends the check without a download. An
            // equal length proves nothing about the content, so it goes on to the digest.
            if (const auto reported = text::decimalInteger(*header); reported && *reported != file.length) {
                return UploadCheckOutcome::failed(
                    mismatchProblem(file,
                                    "Your host reports " + text::counted(*reported, "byte", "bytes") +
                                        "; Quillmark made " + std::to_string(file.length) + ".",
                                    kind));
            }
        }
        HTTPFetching::Digest digest;
        try {
            // Known to be `length` bytes: one byte more already tells a longer file, however much more the host
            // would send (an encoded answer can unpack to any size).
            digest = fetcher_->fetchDigest(file.url, file.length + 1, stop);
        } catch (const CancellationError&) {
            throw;
        } catch (const std::exception& error) {
            return UploadCheckOutcome::failed(unreachableProblem(error, file.url));
        }
        // The host may answer the download differently from the HEAD request. That request already
        // found the file at this address, so there is no search one folder up.
        if (digest.response.statusCode != 200) {
            return UploadCheckOutcome::failed(plainMissingProblem(file.filename, digest.response.statusCode, kind));
        }
        // For a file of 5000 bytes the limit is 5001, so a cut-off download is already too long.
        // It is tested before the digest because a partial body says nothing about the whole file,
        // and the message can only say "more than".
        if (digest.cutOff) {
            return UploadCheckOutcome::failed(
                mismatchProblem(file,
                                "Your host serves more than " + text::counted(file.length, "byte", "bytes") +
                                    "; Quillmark made " + std::to_string(file.length) + ".",
                                kind));
        }
        // The digests are compared as text, so both sides must use the same form, letter case
        // included.
        if (digest.length != file.length || digest.sha256 != file.sha256) {
            return UploadCheckOutcome::failed(mismatchProblem(
                file,
                "SHA-256 on your host: " + digest.sha256 + " (" + text::counted(digest.length, "byte", "bytes") +
                    "). Expected: " + file.sha256 + " (" + text::counted(file.length, "byte", "bytes") + ").",
                kind));
        }
    }
    // Reached only when every check above has held. An empty version is left out together with its
    // space.
    log_.notice("verified " + appName + (version.empty() ? "" : " " + version) + " live at " + feedURL.text());
    return UploadCheckOutcome::live();
}

Problem UploadVerifier::staleFeedProblem(const std::string& feed, const std::optional<std::string>& missing,
                                         const Url& feedURL, const std::string& builds, const HTTPResponse& first,
                                         HostKind kind, std::stop_token stop) const {
    // Settled first because it picks both the message and the steps: clear a cache, or upload
    // again. It can block for the age probe.
    const bool cached = servedFromCache(feedURL, first, kind, stop);
    // Two questions choose among four texts: whether a cache served the feed, and whether there is
    // a release to name as lacking.
    const std::string message =
        cached
            ? (missing ? text::sentence("{} is serving a saved copy of {}, so nobody sees {} yet. Clear the cached {}, "
                                        "then check again. Your app files are fine.",
                                        title(kind), feed, *missing, feed)
                       : text::sentence("{} is serving a saved copy of {}, so nobody sees the new feed yet. Clear the "
                                        "cached {}, then check again. Your app files are fine.",
                                        title(kind), feed, feed))
        : missing ? text::sentence("The {} on your host doesn't list {} yet. Upload the new {}, then check again.",
                                   feed, *missing, feed)
                  : text::sentence("The {} on your host isn't the one Quillmark staged. Upload the new {}, then check "
                                   "again.",
                                   feed, feed);
    // Taken from the first answer, not the probe's, so the details show the headers of the feed
    // that failed.
    const std::string summary = cacheHeaderSummary(first);
    return Problem{
        .kind = Problem::Kind::hostStale,
        .severity = Problem::Severity::warning,
        .title = missing ? "Your host still shows the old update" : "Your host still shows the old feed",
        .message = message,
        .mainAction = Problem::Action::showMeHow,
        .secondaryAction = Problem::Action::checkAgain,
        .details = builds + "\n" + summary,
        .filePath = std::nullopt,
        .line = std::nullopt,
        .howTo = cached ? cacheSteps(feed, kind) : uploadSteps(feed, kind),
        .releaseID = std::nullopt,
    };
}

bool UploadVerifier::servedFromCache(const Url& feedURL, const HTTPResponse& first, HostKind kind,
                                     std::stop_token stop) const {
    // A CDN settles the answer as true. The probe below can turn false into true, but not the
    // other way.
    bool cached = isCDN(kind);
    // Without a readable "Age" there is nothing to compare, so there is no wait and no second
    // request.
    if (const auto firstAge = ageHeader(first)) {
        clock_->sleepFor(ageProbeDelay_, stop); // a stopped wait goes on at once
        try {
            const auto again = fetcher_->fetch(feedURL, Constants::maxFeedBytes, stop);
            // An "Age" of 120 and then 122 shows the same copy growing older. A smaller, equal or
            // missing second value proves nothing and leaves the answer as it was.
            const auto secondAge = ageHeader(again.response);
            // A copy that grew older between the two requests came from a cache.
            cached = cached || (secondAge && *secondAge > *firstAge);
        } catch (const CancellationError&) {
            // A stop still ends the check. Any other error is dropped and keeps the answer so far,
            // since the feed's own problem is already found and only its cause is in question.
            throw;
        } catch (const std::exception&) {
        }
    }
    return cached;
}

Problem UploadVerifier::missingFileProblem(const std::string& filename, const Url& address, const HTTPResponse& answer,
                                           const std::string& appName, HostKind kind, std::stop_token stop) const {
    const Url folder = address.deletingLastPathComponent();
    const std::string folderName = folder.lastPathComponent();
    // A file at the top of a host has no folder above it to look in.
    if (isMissingFileAnswer(answer, address) && !folderName.empty()) {
        // For updates/App.zip the folder is "updates" and the candidate is App.zip one level up.
        // The name comes from the caller and not from the address, so the two should agree.
        const Url candidate = folder.deletingLastPathComponent().appendingPathComponent(filename);
        try {
            // A 200 shows only that something answers there under this name; its content isn't
            // compared.
            if (fetcher_->head(candidate, stop).statusCode == 200) {
                return misplacedFileProblem(filename, folderName, candidate, address, appName, kind);
            }
        } catch (const CancellationError&) {
            throw;
        } catch (const std::exception&) {
        }
    }
    // Reports the status of the original request. A probe that fails or finds nothing doesn't
    // change what is said.
    return plainMissingProblem(filename, answer.statusCode, kind);
}

} // namespace qm
