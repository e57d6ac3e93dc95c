// The problems and how-to lists of the upload verifier.
#include "Hosting/UploadVerifier.hpp"

#include "Platform/Text/Counted.hpp"
#include "Platform/Text/Sentence.hpp"
#include "Platform/Text/Text.hpp"
#include "ReleaseCore/Records/Constants.hpp"

namespace qm::verification {

// CloudFront and S3 share their steps because the upload goes to the bucket, not to the network in
// front of it. Every other kind, Cloudflare included, gets the plain server steps.
std::vector<std::string> uploadSteps(const std::string& file, HostKind kind) {
    if (kind == HostKind::cloudFront || kind == HostKind::s3) {
        return {"Open the S3 bucket behind your update folder.",
                text::sentence("Drag {} from Quillmark into the folder and upload it.", file), "Check again."};
    }
    return {text::sentence("Copy {} from Quillmark into your update folder on the server.", file),
            "Make sure the address matches your update folder exactly.", "Check again."};
}

std::vector<std::string> cacheSteps(const std::string& file, HostKind kind) {
    // The advice quotes the shared constant, so the steps change along with it.
    const std::string_view noCache = Constants::feedCacheControl;
    switch (kind) {
    case HostKind::cloudFront:
        // CloudFront invalidates by path within the distribution, with a leading slash, which is
        // why the example shows one.
        return {"Open the AWS console and go to CloudFront.",
                "Choose your distribution, then Invalidations \u2192 Create invalidation.",
                text::sentence("Enter the path to {} (for example /{}) and create it.", file, file),
                text::sentence("When it finishes, check again. To avoid this next time, serve {} with Cache-Control: "
                               "{}.",
                               file, noCache)};
    case HostKind::cloudflare:
        // Custom Purge takes full addresses, unlike the path CloudFront asks for.
        return {"Open the Cloudflare dashboard for your site.",
                "Go to Caching \u2192 Configuration \u2192 Purge Cache \u2192 Custom Purge.",
                text::sentence("Enter the full address of {} and purge it.", file),
                text::sentence("Check again. To avoid this next time, add a cache rule that bypasses the cache for {}.",
                               file)};
    // These kinds have no console steps of their own and leave the switch for the general ones.
    // Having no default lets a compiler warn when a new host kind isn't handled here.
    case HostKind::s3:
    case HostKind::generic:
        break;
    }
    return {text::sentence("Clear any cached copy of {} on your host or CDN.", file),
            text::sentence("Make sure {} is served with Cache-Control: {}.", file, noCache), "Check again."};
}

// Shared by three findings in UploadVerifier::check: a wrong reported length, a download that ran
// past the limit, and a wrong length or digest after a full download. Only the detail line tells
// them apart. No age probe is made for files, so the host kind alone picks the steps: clear the
// cache on a CDN, upload again elsewhere.
Problem mismatchProblem(const ExpectedFile& file, const std::string& detail, HostKind kind) {
    return Problem{
        .kind = Problem::Kind::hostMismatch,
        .severity = Problem::Severity::error,
        .title = text::sentence("{} on your host isn't the file Quillmark made", file.filename),
        .message = text::sentence("Upload {} again from the release folder, then check again.", file.filename),
        .mainAction = Problem::Action::showMeHow,
        .secondaryAction = Problem::Action::checkAgain,
        .details = file.url.text() + "\n" + detail,
        .filePath = std::nullopt,
        .line = std::nullopt,
        .howTo = isCDN(kind) ? cacheSteps(file.filename, kind) : uploadSteps(file.filename, kind),
        .releaseID = std::nullopt,
    };
}

// Stands for any status other than 200, so a 403 or a 500 gets the same title as a 404. The code
// in the message and the details is what tells them apart.
Problem plainMissingProblem(const std::string& file, int status, HostKind kind) {
    const std::string code = std::to_string(status);
    return Problem{
        .kind = Problem::Kind::hostMissingFile,
        .severity = Problem::Severity::warning,
        .title = text::sentence("{} isn't on your host yet", file),
        .message = text::sentence("Your host answered {} for {}. Upload it, then check again.", code, file),
        .mainAction = Problem::Action::showMeHow,
        .secondaryAction = Problem::Action::checkAgain,
        .details = "HTTP " + code,
        .filePath = std::nullopt,
        .line = std::nullopt,
        .howTo = uploadSteps(file, kind),
        .releaseID = std::nullopt,
    };
}

// The folder name must not be empty, since the texts use it as a path ending in a slash;
// missingFileProblem makes sure of that before it looks for the candidate.
Problem misplacedFileProblem(const std::string& file, const std::string& folder, const Url& candidate,
                             const Url& address, const std::string& app, HostKind kind) {
    // The same grouping as in uploadSteps: with either kind the user works in an S3 bucket.
    const bool bucket = kind == HostKind::cloudFront || kind == HostKind::s3;
    std::vector<std::string> steps;
    if (bucket) {
        // An S3 folder is only a prefix of case-sensitive object names, so a folder spelled
        // differently would still leave the files at another address.
        steps = {"Open the S3 bucket behind your update folder.",
                 text::sentence("If there's no {} folder, click Create folder and name it exactly {}.", folder, folder),
                 text::sentence("Open the {} folder; the path at the top should end in {}/.", folder, folder),
                 "Upload the release's three files there. You can delete the copies at the top of the bucket.",
                 "Check again."};
    } else {
        steps = {text::sentence("On your server, open the {} folder inside your update address.", folder),
                 "Move the release's three files into it.", "Check again."};
    }
    // The details give both addresses, so the one extra or missing folder can be seen by comparing
    // them.
    return Problem{
        .kind = Problem::Kind::hostMissingFile,
        .severity = Problem::Severity::warning,
        .title = bucket ? text::sentence("{} is at the top of your bucket, not in {}/", file, folder)
                        : text::sentence("{} is one folder too high, not in {}/", file, folder),
        .message = text::sentence(
            "{} looks for it inside the {} folder. Upload the release's files there, then check again.", app, folder),
        .mainAction = Problem::Action::showMeHow,
        .secondaryAction = Problem::Action::checkAgain,
        .details = "Found: " + candidate.text() + "\nExpected: " + address.text(),
        .filePath = std::nullopt,
        .line = std::nullopt,
        .howTo = std::move(steps),
        .releaseID = std::nullopt,
    };
}

// Used when a request throws instead of bringing an answer, so there is no status to show. The
// list of steps is empty, which is why the main action is to check again and there is no second
// one.
Problem unreachableProblem(const std::exception& error, const Url& address) {
    // An address without a host and one with an empty host both fall back to "your host" in the
    // title.
    const auto& host = address.host();
    return Problem{
        .kind = Problem::Kind::network,
        .severity = Problem::Severity::warning,
        .title = host && !host->empty() ? text::sentence("Quillmark couldn't reach {}", *host)
                                        : std::string("Quillmark couldn't reach your host"),
        .message = "Check your internet connection, then check again. Nothing was changed.",
        .mainAction = Problem::Action::checkAgain,
        .secondaryAction = std::nullopt,
        .details = error.what(),
        .filePath = std::nullopt,
        .line = std::nullopt,
        .howTo = {},
        .releaseID = std::nullopt,
    };
}

// Makes no request itself: the caller has already found out whether a cache is involved. The title
// and both messages match those staleFeedProblem uses when it has no release to name, so a change
// to the wording belongs in both places.
Problem oldFeedProblem(const std::string& feed, const FileDigest& served, const FileDigest& staged, bool cached,
                       const HTTPResponse& first, HostKind kind) {
    // Gives length and digest together, because two feeds of the same length can still differ and
    // then only the digest shows it.
    const auto describe = [](const FileDigest& digest) {
        return text::counted(digest.length, "byte", "bytes") + ", SHA-256 " + digest.sha256;
    };
    return Problem{
        .kind = Problem::Kind::hostStale,
        .severity = Problem::Severity::warning,
        .title = "Your host still shows the old feed",
        .message = cached ? text::sentence("{} is serving a saved copy of {}, so nobody sees the new feed yet. Clear the "
                                           "cached {}, then check again. Your app files are fine.",
                                           title(kind), feed, feed)
                          : text::sentence("The {} on your host isn't the one Quillmark staged. Upload the new {}, then "
                                           "check again.",
                                           feed, feed),
        .mainAction = Problem::Action::showMeHow,
        .secondaryAction = Problem::Action::checkAgain,
        .details =
            "On your host: " + describe(served) + ". Staged: " + describe(staged) + ".\n" + cacheHeaderSummary(first),
        .filePath = std::nullopt,
        .line = std::nullopt,
        .howTo = cached ? cacheSteps(feed, kind) : uploadSteps(feed, kind),
        .releaseID = std::nullopt,
    };
}

std::optional<std::int64_t> ageHeader(const HTTPResponse& answer) {
    const auto value = answer.header("Age");
    // None here makes servedFromCache skip its wait and its second request.
    if (!value) {
        return std::nullopt;
    }
    // This is only a view into the header's value, which has to stay alive until the number is
    // read.
    std::string_view text = *value;
    // HTTP allows spaces and tabs around a header value. " 120 " is read as 120, and a value of
    // blanks alone ends up empty.
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) {
        text.remove_prefix(1);
    }
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) {
        text.remove_suffix(1);
    }
    return text::decimalInteger(text);
}

std::string cacheHeaderSummary(const HTTPResponse& answer) {
    std::string summary;
    // The order here is the order of the lines in the details; headers the answer lacks leave no
    // gap.
    for (const char* name : {"Age", "Cache-Control", "Last-Modified", "ETag", "X-Cache", "Via"}) {
        if (const auto value = answer.header(name)) {
            // The line break goes before each entry but the first, so the text has none at its end
            // and stays empty when no header is found. Making the name a std::string turns the sum
            // into text, as two character pointers can't be added.
            summary += (summary.empty() ? "" : "\n") + std::string(name) + ": " + *value;
        }
    }
    return summary;
}

} // namespace qm::verification
