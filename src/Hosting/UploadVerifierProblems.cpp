// The problems and how-to lists of the upload verifier.
#include "Hosting/UploadVerifier.hpp"

#include "Platform/Text/Counted.hpp"
#include "Platform/Text/Isolation.hpp"
#include "Platform/Text/Text.hpp"
#include "ReleaseCore/Records/Constants.hpp"

namespace qm::verification {

std::vector<std::string> uploadSteps(const std::string& file, HostKind kind) {
    const std::string filename = text::isolated(file);
    if (kind == HostKind::cloudFront || kind == HostKind::s3) {
        return {"Open the S3 bucket behind your update folder.",
                "Drag " + filename + " from Quillmark into the folder and upload it.", "Check again."};
    }
    return {"Copy " + filename + " from Quillmark into your update folder on the server.",
            "Make sure the address matches your update folder exactly.", "Check again."};
}

std::vector<std::string> cacheSteps(const std::string& file, HostKind kind) {
    const std::string filename = text::isolated(file);
    const std::string noCache(Constants::feedCacheControl);
    switch (kind) {
    case HostKind::cloudFront:
        return {"Open the AWS console and go to CloudFront.",
                "Choose your distribution, then Invalidations \u2192 Create invalidation.",
                "Enter the path to " + filename + " (for example /" + filename + ") and create it.",
                "When it finishes, check again. To avoid this next time, serve " + filename +
                    " with Cache-Control: " + noCache + "."};
    case HostKind::cloudflare:
        return {"Open the Cloudflare dashboard for your site.",
                "Go to Caching \u2192 Configuration \u2192 Purge Cache \u2192 Custom Purge.",
                "Enter the full address of " + filename + " and purge it.",
                "Check again. To avoid this next time, add a cache rule that bypasses the cache for " + filename + "."};
    case HostKind::s3:
    case HostKind::generic:
        break;
    }
    return {"Clear any cached copy of " + filename + " on your host or CDN.",
            "Make sure " + filename + " is served with Cache-Control: " + noCache + ".", "Check again."};
}

Problem mismatchProblem(const ExpectedFile& file, const std::string& detail, HostKind kind) {
    return Problem{
        .kind = Problem::Kind::hostMismatch,
        .severity = Problem::Severity::error,
        .title = text::isolated(file.filename) + " on your host isn't the file Quillmark made",
        .message = "Upload " + text::isolated(file.filename) + " again from the release folder, then check again.",
        .mainAction = Problem::Action::showMeHow,
        .secondaryAction = Problem::Action::checkAgain,
        .details = file.url.text() + "\n" + detail,
        .filePath = std::nullopt,
        .line = std::nullopt,
        .howTo = isCDN(kind) ? cacheSteps(file.filename, kind) : uploadSteps(file.filename, kind),
        .releaseID = std::nullopt,
    };
}

Problem plainMissingProblem(const std::string& file, int status, HostKind kind) {
    const std::string code = std::to_string(status);
    const std::string filename = text::isolated(file);
    return Problem{
        .kind = Problem::Kind::hostMissingFile,
        .severity = Problem::Severity::warning,
        .title = filename + " isn't on your host yet",
        .message = "Your host answered " + code + " for " + filename + ". Upload it, then check again.",
        .mainAction = Problem::Action::showMeHow,
        .secondaryAction = Problem::Action::checkAgain,
        .details = "HTTP " + code,
        .filePath = std::nullopt,
        .line = std::nullopt,
        .howTo = uploadSteps(file, kind),
        .releaseID = std::nullopt,
    };
}

Problem misplacedFileProblem(const std::string& file, const std::string& folder, const Url& candidate,
                             const Url& address, const std::string& app, HostKind kind) {
    const std::string filename = text::isolated(file);
    const std::string folderName = text::isolated(folder);
    const std::string appName = text::isolated(app);
    const bool bucket = kind == HostKind::cloudFront || kind == HostKind::s3;
    std::vector<std::string> steps;
    if (bucket) {
        steps = {"Open the S3 bucket behind your update folder.",
                 "If there's no " + folderName + " folder, click Create folder and name it exactly " + folderName + ".",
                 "Open the " + folderName + " folder; the path at the top should end in " + folderName + "/.",
                 "Upload the release's three files there. You can delete the copies at the top of the bucket.",
                 "Check again."};
    } else {
        steps = {"On your server, open the " + folderName + " folder inside your update address.",
                 "Move the release's three files into it.", "Check again."};
    }
    return Problem{
        .kind = Problem::Kind::hostMissingFile,
        .severity = Problem::Severity::warning,
        .title = bucket ? filename + " is at the top of your bucket, not in " + folderName + "/"
                        : filename + " is one folder too high, not in " + folderName + "/",
        .message = appName + " looks for it inside the " + folderName +
                   " folder. Upload the release's files there, then check again.",
        .mainAction = Problem::Action::showMeHow,
        .secondaryAction = Problem::Action::checkAgain,
        .details = "Found: " + candidate.text() + "\nExpected: " + address.text(),
        .filePath = std::nullopt,
        .line = std::nullopt,
        .howTo = std::move(steps),
        .releaseID = std::nullopt,
    };
}

Problem unreachableProblem(const std::exception& error, const Url& address) {
    const auto& host = address.host();
    return Problem{
        .kind = Problem::Kind::network,
        .severity = Problem::Severity::warning,
        .title = "Quillmark couldn't reach " + (host && !host->empty() ? *host : std::string("your host")),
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

Problem oldFeedProblem(const std::string& feed, const FileDigest& served, const FileDigest& staged, bool cached,
                       const HTTPResponse& first, HostKind kind) {
    const auto describe = [](const FileDigest& digest) {
        return text::counted(digest.length, "byte", "bytes") + ", SHA-256 " + digest.sha256;
    };
    const std::string feedName = text::isolated(feed);
    return Problem{
        .kind = Problem::Kind::hostStale,
        .severity = Problem::Severity::warning,
        .title = "Your host still shows the old feed",
        .message = cached ? std::string(title(kind)) + " is serving a saved copy of " + feedName +
                                ", so nobody sees the new feed yet. Clear the cached " + feedName +
                                ", then check again. Your app files are fine."
                          : "The " + feedName + " on your host isn't the one Quillmark staged. Upload the new " +
                                feedName + ", then check again.",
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
    if (!value) {
        return std::nullopt;
    }
    std::string_view text = *value;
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
    for (const char* name : {"Age", "Cache-Control", "Last-Modified", "ETag", "X-Cache", "Via"}) {
        if (const auto value = answer.header(name)) {
            summary += (summary.empty() ? "" : "\n") + std::string(name) + ": " + *value;
        }
    }
    return summary;
}

} // namespace qm::verification
