#pragma once

#include "Platform/Http/HTTPResponse.hpp"
#include "Platform/Url/Url.hpp"

#include <optional>
#include <string_view>

namespace qm {

/// The kind of web host behind an address, as far as its name and answer tell.
enum class HostKind { cloudFront, s3, cloudflare, generic };

/// "CloudFront", "S3", "Cloudflare" or "Your host".
std::string_view title(HostKind kind);
/// CloudFront and Cloudflare are caching networks.
bool isCDN(HostKind kind);
/// The host kind by the address's host name and, when given, the answer's headers.
HostKind detectHostKind(const Url& url, const std::optional<HTTPResponse>& answer);

/// True when the answer means that no file is at the address: a 404, or a 403 from an S3-style server
/// (which answers 403 for a missing key when listing is not allowed).
bool isMissingFileAnswer(const HTTPResponse& answer, const Url& url);

} // namespace qm
