/*
 * Turns a typed web address into a folder, a feed address and a download prefix, or into the
 * reason it is refused. parse() checks the text and then hands it to forFolder() or forFeedURL(),
 * which fill the three addresses. The remaining methods derive file addresses, the feed's file
 * name and the host names from those fields.
 */
#include "ReleaseCore/Records/UploadLocation.hpp"

#include "Platform/Text/Text.hpp"
#include "ReleaseCore/Records/Constants.hpp"
#include "ReleaseCore/Records/ReleaseNaming.hpp"

#include <algorithm>

namespace qm {

std::string_view description(UploadLocation::Problem problem) {
    switch (problem) {
    case UploadLocation::Problem::empty:
        return "Enter the web address of the folder you upload to.";
    case UploadLocation::Problem::notAURL:
        return "That doesn't look like a web address.";
    case UploadLocation::Problem::notHTTPS:
        return "Sparkle needs an https:// address.";
    case UploadLocation::Problem::hasQuery:
        return "Use a plain folder address, without ? or #.";
    case UploadLocation::Problem::unresolvedPath:
        return "Write the folder address without “//”, “/./” or “/../” in it: a host can't name a folder that way.";
    }
    // Reached only by a value outside the enum; without a default case, a compiler can warn when a
    // new problem has no message.
    return {};
}

Url UploadLocation::withTrailingSlash(const Url& url) {
    if (!url.text().empty() && url.text().back() == '/')
        return url;
    if (auto slashed = Url::parse(url.text() + "/"))
        return *slashed;
    // The slash is not guaranteed: an address that no longer parses with one comes back as it was.
    return url;
}

UploadLocation UploadLocation::forFolder(const Url& folder) {
    // The slash goes on first, so the feed lands inside the folder: "/app" gives the folder
    // "/app/" and the feed "/app/appcast.xml".
    const Url slashed = withTrailingSlash(folder);
    return UploadLocation{slashed, slashed.appendingPathComponent(Constants::appcastFileName), slashed};
}

UploadLocation UploadLocation::forFeedURL(const Url& feedURL) {
    const Url folder = withTrailingSlash(feedURL.deletingLastPathComponent());
    return UploadLocation{folder, feedURL, folder};
}

namespace {

/// The path holds an empty segment between two slashes, or a "." or ".." segment, escaped or not.
bool hasUnresolvedSegment(const std::string& path) {
    // The leading slash is skipped so that it doesn't count as an empty segment. "/a//b" yields
    // "a", then an empty segment, and is refused; "/a/" ends the loop after "a", so one slash at
    // the end is fine.
    std::size_t start = path.starts_with('/') ? 1 : 0;
    while (start < path.size()) {
        const std::size_t end = std::min(path.find('/', start), path.size());
        const std::string_view segment(path.data() + start, end - start);
        // Decoding each segment after the split makes "%2e%2e" show up as "..". A segment that
        // can't be decoded is checked as typed.
        const std::string decoded = Url::percentDecode(segment).value_or(std::string(segment));
        if (decoded.empty() || decoded == "." || decoded == "..")
            return true;
        start = end + 1;
    }
    return false;
}

/// A host name whose dot-separated labels are all non-empty; one trailing dot (a fully qualified
/// name) is allowed. "." or "a..b" names no host, and would read back as a "." path folder.
bool isHostName(const std::string& host) {
    if (host.empty() || host.front() == '.')
        return false;
    // Only one final dot is cut off: "a.b." is checked as "a.b" and passes, while "a.." still ends
    // in a dot and fails.
    const std::string_view name(host.data(), host.ends_with('.') ? host.size() - 1 : host.size());
    return !name.empty() && name.find("..") == std::string_view::npos && !name.ends_with('.');
}

} // namespace

std::variant<UploadLocation, UploadLocation::Problem> UploadLocation::parse(std::string_view typed,
                                                                            bool allowLocalHTTP) {
    const std::string text = text::trimmed(typed);
    if (text.empty())
        return Problem::empty;
    const auto url = Url::parse(text);
    if (!url || url->scheme().empty())
        return Problem::notAURL;
    std::string scheme = url->scheme();
    for (auto& c : scheme)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    // The first failed check decides the message, so the order matters: an http address with a
    // query is reported as hasQuery, not as notHTTPS.
    if (!url->host() || !isHostName(*url->host()))
        return Problem::notAURL;
    if (url->query() || url->fragment())
        return Problem::hasQuery;
    if (scheme != "https") {
        const auto& host = *url->host();
        const bool localHTTP = scheme == "http" && (host == "localhost" || host == "127.0.0.1");
        if (!(localHTTP && allowLocalHTTP))
            return Problem::notHTTPS;
    }
    if (hasUnresolvedSegment(url->path()))
        return Problem::unresolvedPath;
    // The extension alone tells a feed from a folder, in upper or lower case. "/feed.XML" is kept
    // as the feed, while "/feed.rss" is taken for a folder and becomes "/feed.rss/".
    if (text::lowercased(url->pathExtension()) == "xml")
        return forFeedURL(*url);
    return forFolder(*url);
}

Url UploadLocation::enclosureURL(std::string_view filename) const {
    // The fields are public, so the prefix may have been set without its slash; the file name
    // would then run into the last folder's name.
    if (auto url = Url::parse(withTrailingSlash(downloadPrefix).text() + ReleaseNaming::urlComponent(filename)))
        return *url;
    return downloadPrefix.appendingPathComponent(filename);
}

std::string UploadLocation::appcastFilename() const {
    std::string name = feedURL.lastPathComponent();
    const bool unusable = name.empty() || name == "." || name == ".." || name.find('/') != std::string::npos ||
                          name.find('\0') != std::string::npos;
    return unusable ? std::string(Constants::appcastFileName) : name;
}

std::vector<std::string> UploadLocation::hosts() const {
    std::vector<std::string> hosts;
    for (const Url* url : {&feedURL, &downloadPrefix}) {
        if (const auto& host = url->host(); host && !host->empty()) {
            // Lower-casing has to come before the search, or two spellings of one host would both
            // be listed. An address without a host adds nothing, so the list can be empty.
            std::string lower = *host;
            for (char& c : lower) {
                c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
            }
            if (std::find(hosts.begin(), hosts.end(), lower) == hosts.end())
                hosts.push_back(std::move(lower));
        }
    }
    return hosts;
}

std::set<std::string> UploadLocation::hostSet() const {
    // The set sorts the names, so the feed's host is no longer known to come first.
    const auto list = hosts();
    return {list.begin(), list.end()};
}

} // namespace qm
