#pragma once

#include "Platform/Url/Url.hpp"

#include <set>
#include <string>
#include <vector>
#include <string_view>
#include <variant>

namespace qm {

/// Where one feed and its archives live on the web. Never stored; built from a project's or track's texts.
struct UploadLocation {
    /// Why typed text is not a usable location.
    enum class Problem { empty, notAURL, notHTTPS, hasQuery, unresolvedPath };

    Url folder;         ///< the web folder the user uploads to
    Url feedURL;        ///< the public address of the feed file
    Url downloadPrefix; ///< archives are downloaded from here; file names are appended

    /// Folder and download prefix end in "/", the feed is "appcast.xml" inside.
    static UploadLocation forFolder(const Url& folder);
    /// The feed as given; folder and download prefix are its parent, ending in "/".
    static UploadLocation forFeedURL(const Url& feedURL);
    /// Reads what the user typed: a folder address, or a feed address ending in ".xml". Plain http is
    /// accepted only for localhost and 127.0.0.1, and only when allowLocalHTTP is true. A path with an empty, "."
    /// or ".." segment (escaped or not) is refused: hosts store such a name differently or not at all.
    static std::variant<UploadLocation, Problem> parse(std::string_view text, bool allowLocalHTTP);
    /// The URL unchanged when its text ends in "/", else with "/" appended when that still parses.
    static Url withTrailingSlash(const Url& url);

    /// The public address of a file in the download folder, the name percent-encoded.
    Url enclosureURL(std::string_view filename) const;
    /// The feed's file name; "appcast.xml" when the feed address names no usable file name (empty, ".", "..",
    /// or one holding "/" or NUL once decoded), so an address never chooses where a file is written.
    std::string appcastFilename() const;
    /// The lower-cased host names of the feed and then the download prefix, each once: the domains the app's
    /// files are served on.
    std::vector<std::string> hosts() const;
    /// hosts() as a set.
    std::set<std::string> hostSet() const;

    bool operator==(const UploadLocation&) const = default;
};

/// The message shown under the address field.
std::string_view description(UploadLocation::Problem problem);

} // namespace qm
