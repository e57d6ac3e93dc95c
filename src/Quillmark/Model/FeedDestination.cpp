/*
 * Reduces the places a project's feeds are written to text keys that can be compared between apps.
 * The project's feed addresses are gathered first; each then gives a key for its normalised public
 * address and, when the host settings allow, a second one for the bucket object or server file
 * behind it. The keys land in one set, so spellings of the same place fall together.
 */
#include "Quillmark/Model/FeedDestination.hpp"

#include "Hosting/FTPDestination.hpp"
#include "Hosting/FTPError.hpp"
#include "Hosting/UploadFile.hpp"

#include <algorithm>
#include <cctype>
#include <string_view>
#include <vector>

namespace qm {

namespace {

// The lambda takes unsigned char because std::tolower is undefined for negative values other than
// EOF, which a signed char can hold.
std::string asciiLower(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

/// The path decoded (as written when an escape doesn't decode), split at "/", empty and "." pieces dropped and
/// each ".." taking the piece before it: the folder a host resolves the address to.
std::string joinedPath(const Url& address) {
    // Decoding comes before splitting, so an escaped slash separates too: "/a%2Fb/./c/../feed.xml"
    // gives a, b, c, drops c at "..", and ends as "a/b/feed.xml".
    const std::string decoded = Url::percentDecode(address.path()).value_or(address.path());
    // These are views into decoded, which must stay unchanged until they are joined.
    std::vector<std::string_view> pieces;
    std::size_t start = 0;
    while (start <= decoded.size()) {
        // std::min turns npos into the text's end, so the last piece needs no case of its own.
        const std::size_t end = std::min(decoded.find('/', start), decoded.size());
        const std::string_view piece(decoded.data() + start, end - start);
        if (piece == "..") {
            // A ".." with nothing before it is ignored, so the path can't climb above the root.
            if (!pieces.empty())
                pieces.pop_back();
        } else if (!piece.empty() && piece != ".") {
            pieces.push_back(piece);
        }
        start = end + 1;
    }
    std::string joined;
    for (const auto piece : pieces) {
        if (!joined.empty())
            joined += '/';
        joined += piece;
    }
    return joined;
}

} // namespace

std::string feedAddressKey(const Url& address) {
    const std::string scheme = asciiLower(address.scheme());
    std::string key = scheme + "://" + asciiLower(address.host().value_or(""));
    if (const auto port = address.port()) {
        const bool isDefault = (scheme == "https" && *port == 443) || (scheme == "http" && *port == 80);
        if (!isDefault)
            key += ":" + std::to_string(*port);
    }
    return key + "/" + joinedPath(address);
}

std::vector<Url> feedURLs(const Project& project) {
    std::vector<Url> feeds;
    if (const auto location = project.uploadLocation())
        feeds.push_back(location->feedURL);
    for (const Track& track : project.extraTracks()) {
        if (const auto location = track.separateLocation())
            feeds.push_back(location->feedURL);
    }
    return feeds;
}

std::set<std::string> destinationKeys(const std::vector<Url>& feeds, const std::optional<UploadHost>& host,
                                      const std::optional<UploadLocation>& location) {
    std::set<std::string> keys;
    for (const Url& feed : feeds)
        keys.insert(feedAddressKey(feed));
    if (!host)
        return keys;
    for (const Url& feed : feeds) {
        if (const auto* r2 = host->r2()) {
            // Any domain serving the bucket reaches the same object, so the address's host plays no part.
            keys.insert("r2:" + asciiLower(r2->accountID) + "/" + r2->bucket + "/" + R2UploadSettings::key(feed));
        } else if (const auto* ftp = host->ftpSettings(); ftp && location) {
            // Built only to map the address to a remote path; nothing is sent from here.
            const FTPDestination destination{nullptr, *ftp, *location};
            const UploadFile file{UploadFile::Kind::feed, std::filesystem::path(feed.path()), feed, std::nullopt};
            // The try sits inside the loop, so one address without a place on the server doesn't
            // cost the others their keys.
            try {
                const FTPPath path = destination.remotePath(file);
                // A missing port is written as 21, FTP's default, so it meets the key of settings
                // that spell it out.
                keys.insert("ftp:" + ftp->server + ":" + std::to_string(ftp->port.value_or(21)) + "/" +
                            path.description());
            } catch (const FTPError&) {
                // Outside the folders these settings map: the server has no place for it.
            }
        }
    }
    return keys;
}

std::set<std::string> destinationKeys(const Project& project) {
    return destinationKeys(feedURLs(project), UploadHost::of(project), project.uploadLocation());
}

} // namespace qm
