/*
 * Works out which live files a move has to copy, then downloads and checks them. movePlan reads
 * each feed, lists the files it links to on the app's own hosts, counts those elsewhere, and adds
 * the extras that answer with 200; one set of addresses, shared by all these steps, keeps
 * duplicates out. downloadMoveFiles takes that list in order, saves each file under a numbered
 * name and holds archives against the feed's signature or length. Both only read from the web,
 * which is why their errors can say that nothing was changed or moved. A requested stop is looked
 * at before each request.
 */
#include "Cloudflare/CloudflareSetup.hpp"

#include "Appcast/AppcastImporter.hpp"
#include "Appcast/HostKind.hpp"
#include "Cloudflare/CloudflareError.hpp"
#include "Cloudflare/FeedReferenceReader.hpp"
#include "Hosting/FileDigest.hpp"
#include "Hosting/UploadFile.hpp"
#include "Platform/Crypto/Base64.hpp"
#include "Platform/Crypto/Ed25519.hpp"
#include "Platform/Text/Counted.hpp"
#include "Platform/Text/Text.hpp"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <set>
#include <unordered_set>

namespace qm {

namespace {

// 8 * 1024 * 1024. Planning and downloading share it, so a feed that passed the one isn't held to
// a smaller limit by the other.
constexpr std::int64_t feedLimit = 8'388'608;
// 16 * 1024 * 1024 * 1024, more than 32 bits can hold, hence the 64-bit type.
constexpr std::int64_t fileLimit = 17'179'869'184;

std::string lowerHost(const Url& url) {
    // Lowers ASCII letters only, whatever the locale: "CDN.Example.com" becomes "cdn.example.com".
    // The result is looked up among the app's hosts, which match only when they are in lower case
    // too. A URL without a host gives an empty string.
    std::string host = url.host().value_or("");
    std::transform(host.begin(), host.end(), host.begin(),
                   [](char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; });
    return host;
}

/// Checks an Ed25519 signature over a whole file, read through a memory map.
bool signatureMatches(const std::filesystem::path& file, const std::string& signatureText, const std::string& keyText) {
    const auto key = base64::decode(keyText);
    const auto signature = base64::decode(signatureText);
    // An Ed25519 public key has 32 bytes and a signature 64. Other sizes, or text that isn't
    // Base64, count as a mismatch and not as an error of their own.
    if (!key || !signature || key->size() != 32 || signature->size() != 64)
        return false;
    const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    struct stat info {};
    bool ok = false;
    if (::fstat(fd, &info) == 0 && S_ISREG(info.st_mode)) {
        // mmap refuses a length of zero, so an empty file is verified as an empty message.
        if (info.st_size == 0) {
            ok = ed25519::verify(*signature, std::string_view(), *key);
        } else {
            // The mapping is paged in as verify reads it, so a large archive needs no buffer of
            // its own size.
            void* map = ::mmap(nullptr, static_cast<std::size_t>(info.st_size), PROT_READ, MAP_PRIVATE, fd, 0);
            if (map != MAP_FAILED) {
                ok = ed25519::verify(*signature, std::string_view(static_cast<const char*>(map), info.st_size), *key);
                ::munmap(map, static_cast<std::size_t>(info.st_size));
            }
        }
    }
    ::close(fd);
    return ok;
}

/// The local name of the i-th file: its decoded last path component, unless that could name another folder.
std::string localName(std::size_t index, const Url& url) {
    std::string name = url.lastPathComponent();
    if (name.empty() || name.find('/') != std::string::npos || name.find('\0') != std::string::npos)
        name = "file";
    // The index keeps equal names apart: files 0 and 4, both called App.zip, become "0-App.zip"
    // and "4-App.zip". It also makes an ordinary file name out of "..", for example "2-..".
    return std::to_string(index) + "-" + name;
}

} // namespace

std::optional<CloudflareMovePlan> CloudflareSetup::movePlan(const CloudflareAppAddress& address,
                                                            const std::string& bucket, std::stop_token stop) const {
    const std::vector<std::string> hostList = address.location.hosts();
    const std::set<std::string> hostSet(hostList.begin(), hostList.end());
    std::unordered_set<std::string> seen;
    CloudflareMovePlan plan{bucket, {}, 0};
    if (address.feeds.empty())
        return std::nullopt;

    for (const Url& feed : address.feeds) {
        if (seen.contains(feed.text()))
            continue; // a feed named twice, or one an earlier feed links to, is copied once
        if (stop.stop_requested())
            throw CloudflareError::signInCancelled();
        HTTPFetching::Body fetched;
        try {
            fetched = web.fetcher->fetch(feed, feedLimit, stop);
        } catch (const Error& e) {
            if (stop.stop_requested())
                throw CloudflareError::signInCancelled();
            // With address.live set, an unreadable feed stops the planning, because the files it
            // links to would be left out unnoticed. Without it the feed is skipped. The status and
            // parse checks below follow the same rule.
            if (address.live)
                throw CloudflareError::blocked("Quillmark couldn't read the feed at " + feed.text() + ": " +
                                               std::string(text::withoutFullStop(e.what())) +
                                               ". Nothing was changed. Check your connection, then click Try Again.");
            continue;
        }
        const int status = fetched.response.statusCode;
        // Comes before the general status check, so a missing feed is skipped even when
        // address.live is set.
        if (isMissingFileAnswer(fetched.response, feed))
            continue; // nothing published there yet
        if (status != 200) {
            if (address.live)
                throw CloudflareError::blocked("The feed at " + feed.text() + " answered " + std::to_string(status) +
                                               ", so Quillmark can't tell what to move. Nothing was changed.");
            continue;
        }
        try {
            // The parsed result is dropped; the call only shows that the body is a readable feed.
            // The links are taken from the raw body below.
            AppcastImporter::parse(fetched.body);
        } catch (const Error&) {
            if (address.live)
                throw CloudflareError::blocked(feed.text() +
                                               " isn't a feed Quillmark can read, so it can't tell what to move. "
                                               "Nothing was changed.");
            continue;
        }
        // Marked only after all checks, so a feed skipped above can still enter the plan when a
        // later feed links to it. Marking it before its links are read keeps a link to itself from
        // adding it twice.
        seen.insert(feed.text());
        plan.files.push_back(
            {feed, UploadFile::Kind::feed, static_cast<std::int64_t>(fetched.body.size()), std::nullopt});
        const std::string_view body(reinterpret_cast<const char*>(fetched.body.data()), fetched.body.size());
        for (auto& ref : FeedReferenceReader::read(body, feed)) {
            // Inserted before the host is looked at, so a file on another host counts once in
            // elsewhere, however many entries link to it.
            if (!seen.insert(ref.url.text()).second)
                continue;
            if (ref.url.host() && hostSet.contains(lowerHost(ref.url))) {
                const auto kind =
                    ref.kind == FeedReference::Kind::archive ? UploadFile::Kind::archive : UploadFile::Kind::latest;
                plan.files.push_back({std::move(ref.url), kind, ref.length, std::move(ref.edSignature)});
            } else {
                ++plan.elsewhere;
            }
        }
    }
    // Tested before the extras, because extras alone don't make a plan. moveFiles then falls back
    // to the plan it was given.
    if (plan.files.empty())
        return std::nullopt;

    for (const Url& extra : address.extras) {
        if (!seen.insert(extra.text()).second)
            continue;
        if (!hostSet.contains(lowerHost(extra)))
            continue;
        if (stop.stop_requested())
            throw CloudflareError::signInCancelled();
        HTTPResponse answer;
        try {
            // A HEAD request shows whether the extra exists without fetching its body. Extras are
            // optional: one that fails or answers with another status is left out without an
            // error.
            answer = web.fetcher->head(extra, stop);
        } catch (const Error&) {
            continue;
        }
        if (answer.statusCode != 200)
            continue;
        // Stays empty without a Content-Length header. For an extra it only feeds the total, since
        // downloadMoveFiles compares lengths for archives alone.
        std::optional<std::int64_t> length;
        if (auto header = answer.header("Content-Length"))
            length = text::decimalInteger(*header);
        plan.files.push_back({extra, UploadFile::Kind::latest, length, std::nullopt});
    }
    return plan;
}

CloudflareSetup::Downloaded CloudflareSetup::downloadMoveFiles(const std::vector<CloudflareMoveFile>& files,
                                                               const std::optional<std::string>& publicKey,
                                                               const std::filesystem::path& folder,
                                                               std::stop_token stop) const {
    Downloaded result;
    for (std::size_t i = 0; i < files.size(); ++i) {
        const CloudflareMoveFile& file = files[i];
        if (stop.stop_requested())
            throw CloudflareError::signInCancelled();
        const std::string address = file.url.text();
        const std::filesystem::path local = folder / localName(i, file.url);
        HTTPResponse answer;
        try {
            answer = web.downloader->download(file.url, local,
                                              file.kind == UploadFile::Kind::feed ? feedLimit : fileLimit, stop);
        } catch (const Error& e) {
            if (stop.stop_requested())
                throw CloudflareError::signInCancelled();
            throw CloudflareError::blocked("Quillmark couldn't download " + address + ": " +
                                           std::string(text::withoutFullStop(e.what())) +
                                           ". Nothing was moved yet. Click Try Again.");
        }
        if (answer.statusCode != 200) {
            // A missing archive or page is counted and passed over. A missing feed is an error,
            // because planning has already read it from the same address.
            if (file.kind != UploadFile::Kind::feed && isMissingFileAnswer(answer, file.url)) {
                ++result.missing;
                continue;
            }
            throw CloudflareError::blocked(address + " answered " + std::to_string(answer.statusCode) +
                                           ". Nothing was moved yet. Click Try Again.");
        }
        FileDigest digest;
        try {
            // Taken from the saved copy. Its length serves the check below, and the whole digest
            // goes along with the file to the upload.
            digest = fileDigest(local);
        } catch (const Error&) {
            // The message leaves out the prefix that localName added: for i = 12 that is "12-",
            // two digits and the dash, so 3 characters are cut.
            throw CloudflareError::blocked("Quillmark couldn't read its copy of " +
                                           local.filename().string().substr(std::to_string(i).size() + 1) +
                                           ". Nothing was moved yet. Click Try Again.");
        }
        if (file.kind == UploadFile::Kind::archive) {
            // A signature covers the whole content, so it replaces the length check. The length
            // counts only when the signature or the public key is absent: a feed that says 1000
            // for a file of 998 bytes stops the move. With neither to go by, the archive is taken
            // as it came.
            if (file.edSignature && publicKey) {
                if (!signatureMatches(local, *file.edSignature, *publicKey))
                    throw CloudflareError::blocked(address + " doesn't match its signature in the feed, so Quillmark "
                                                             "didn't move anything. Check that file on your current "
                                                             "host, then click Try Again.");
            } else if (file.length && *file.length != digest.length) {
                throw CloudflareError::blocked(address + " is " + text::counted(digest.length, "byte", "bytes") +
                                               ", but the feed says " + std::to_string(*file.length) +
                                               ", so Quillmark didn't move anything. Check that file on your current "
                                               "host, then click Try Again.");
            }
        }
        // Missing files never get here, so the size of this list is the number moveFiles reports
        // as copied.
        result.files.push_back({file.kind, local, file.url, digest});
    }
    return result;
}

} // namespace qm
