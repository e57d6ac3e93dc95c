/*
 * Judges IDs and bucket names by their form alone, derives an object key from the address a file
 * is served at, and converts the settings to and from JSON. The codec does not run the form
 * checks: decode takes whatever strings are stored, so a caller that needs plausible values must
 * call the checks itself.
 */
#include "ReleaseCore/Records/R2UploadSettings.hpp"

namespace qm {

bool R2UploadSettings::isPlausibleID(std::string_view text) {
    if (text.size() != 32)
        return false;
    for (char c : text) {
        const bool hex = (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
        if (!hex)
            return false;
    }
    return true;
}

bool R2UploadSettings::isPlausibleBucket(std::string_view text) {
    // Only ASCII passes, so bytes and characters agree here.
    if (text.size() < 3 || text.size() > 63)
        return false;
    const char first = text.front();
    if (!((first >= 'a' && first <= 'z') || (first >= '0' && first <= '9')))
        return false;
    for (char c : text) {
        const bool ok = (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.';
        if (!ok)
            return false;
    }
    return true;
}

std::string R2UploadSettings::key(const Url& servedAt) {
    // Decoding comes before the slashes are stripped, so an encoded slash at either end is
    // stripped too: "/a%20b/c.zip" gives "a b/c.zip". A path that cannot be decoded is used as it
    // stands.
    const std::string path = Url::percentDecode(servedAt.path()).value_or(servedAt.path());
    const auto first = path.find_first_not_of('/');
    // An empty path or one made only of slashes names no object, so the key is empty.
    if (first == std::string::npos)
        return {};
    const auto last = path.find_last_not_of('/');
    return path.substr(first, last - first + 1);
}

namespace json {

Json Codec<R2UploadSettings>::encode(const R2UploadSettings& v) {
    return Writer()
        .set("accountID", v.accountID)
        .set("bucket", v.bucket)
        .set("keyID", v.keyID)
        .set("automatic", v.automatic)
        .take();
}

R2UploadSettings Codec<R2UploadSettings>::decode(const Json& json) {
    Reader r(json);
    return R2UploadSettings{
        .accountID = r.required<std::string>("accountID"),
        .bucket = r.required<std::string>("bucket"),
        .keyID = r.required<std::string>("keyID"),
        .automatic = r.required<bool>("automatic"),
    };
}

} // namespace json
} // namespace qm
