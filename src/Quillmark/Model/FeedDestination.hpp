#pragma once

#include "Platform/Url/Url.hpp"
#include "Quillmark/Model/UploadHost.hpp"
#include "ReleaseCore/Records/Project.hpp"
#include "ReleaseCore/Records/UploadLocation.hpp"

#include <optional>
#include <set>
#include <string>
#include <vector>

namespace qm {

/// Every place a project's feed is written, reduced to plain text keys: two apps whose keys meet would replace
/// each other's feed. A key is the feed's public address in normal form ("https://host[:port]/path"), and, with a
/// host, the object the address names in the bucket ("r2:<account>/<bucket>/<key>") or the file it names on the
/// server ("ftp:<server>:<port>/<remote path>").

/// The address key: lower-case scheme and host, the scheme's default port dropped, the decoded path with empty
/// pieces dropped. The path keeps its letter case.
std::string feedAddressKey(const Url& address);

/// The project's feed addresses: its own upload location's feed, then each separate-feed track's, in track order.
/// Nothing is removed as a duplicate.
std::vector<Url> feedURLs(const Project& project);

/// The keys of those addresses, with the host's keys when a host is given. FTP keys need the project's own upload
/// location (the server's folders map below it); an address outside those folders adds no FTP key.
std::set<std::string> destinationKeys(const std::vector<Url>& feeds, const std::optional<UploadHost>& host,
                                      const std::optional<UploadLocation>& location);

/// A project's keys from its feeds, its host and its upload location.
std::set<std::string> destinationKeys(const Project& project);

} // namespace qm
