#pragma once

#include "Platform/Json/Json.hpp"
#include "Platform/Url/Url.hpp"

#include <string>
#include <string_view>

namespace qm {

/// A project's Cloudflare R2 bucket. The secret access key lives in the keychain, never here.
struct R2UploadSettings {
    std::string accountID;
    std::string bucket;
    std::string keyID; ///< access key ID of the uploading key
    bool automatic = false;

    /// The region every R2 request is signed with.
    static constexpr std::string_view region = "auto";

    /// Exactly 32 ASCII hexadecimal digits, either case, nothing trimmed.
    static bool isPlausibleID(std::string_view text);
    /// 3 to 63 characters of a-z, 0-9, "-" and ".", starting with a letter or digit.
    static bool isPlausibleBucket(std::string_view text);
    /// The object key of a file served at that address: its decoded path without leading or trailing "/".
    static std::string key(const Url& servedAt);

    bool operator==(const R2UploadSettings&) const = default;
};

namespace json {
template <> struct Codec<R2UploadSettings> {
    static Json encode(const R2UploadSettings& value);
    static R2UploadSettings decode(const Json& json);
};
} // namespace json

} // namespace qm
