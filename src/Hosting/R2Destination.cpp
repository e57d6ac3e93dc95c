/*
 * Places release files in a bucket: the path of a file's public address becomes the object key,
 * and lookups and puts go to the shared R2Host under that key. R2Uploader wraps its host, settings
 * and domains in an R2Destination and hands the files to HostUploader. The connection check
 * derives its listing prefix from the same key rule, so it looks where uploads land.
 */
#include "Hosting/R2Destination.hpp"

#include "Platform/Text/Sentence.hpp"

namespace qm {
namespace {

std::string asciiLowercased(std::string text) {
    for (char& c : text) {
        c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    }
    return text;
}

} // namespace

std::string R2Destination::objectKey(const Url& servedAt) {
    return R2UploadSettings::key(servedAt);
}

// Throws when the address has no host or its host isn't in domains. Only the address's host is
// lower-cased here, so an entry of domains with a capital letter would never match.
void R2Destination::checkPlacement(const UploadFile& file) const {
    const auto& host = file.servedAt.host();
    if (!host || !domains.contains(asciiLowercased(*host))) {
        throw R2Error::outsideBucket(file.servedAt.text());
    }
}

std::optional<HostedFile> R2Destination::findHostedFile(const UploadFile& file, const FileDigest&,
                                                        std::stop_token stop) const {
    const auto info = host->headObject(settings.bucket, objectKey(file.servedAt), std::move(stop));
    if (!info) {
        return std::nullopt;
    }
    // The digest may be absent, for an object stored without that metadata; the object still
    // counts as found.
    return HostedFile{info->length, info->sha256};
}

UploadOutcome R2Destination::upload(const UploadFile& file, const FileDigest& digest, const UploadProgress& progress,
                                    std::stop_token stop) const {
    // Only an archive is put conditionally; a file of any other kind may replace the object under
    // its key.
    const R2Upload upload{
        .key = objectKey(file.servedAt),
        .file = file.local,
        .contentType = std::string(UploadFile::contentType(file.filename())),
        .cacheControl = std::string(cacheControl(file.kind)),
        .sha256 = digest.sha256,
        .length = digest.length,
        .onlyIfAbsent = file.kind == UploadFile::Kind::archive,
    };
    return host->putObject(upload, settings.bucket, progress, std::move(stop)) == R2PutOutcome::written
               ? UploadOutcome::written
               : UploadOutcome::placeTaken;
}

R2Error R2Destination::makeDiffersError(const UploadFile& file) const {
    return R2Error::objectDiffers(objectKey(file.servedAt));
}

R2Error R2Destination::makeUnreadableError(const UploadFile& file) const {
    return R2Error::unreadableResponse(text::sentence("{} in the release folder", file.filename()));
}

R2Error R2Destination::makeChangedError(const UploadFile& file) const {
    return R2Error::fileChanged(file.filename());
}

UploadReport R2Uploader::upload(const std::vector<UploadFile>& files, const UploadEventHandler& onEvent,
                                std::stop_token stop) const {
    const HostUploader<R2Destination> uploader{R2Destination{host, settings, domains}};
    return uploader.upload(files, onEvent, std::move(stop));
}

// The "x" stands in for a file name, because a key loses its outer slashes: "/app/files" gives
// "app/files/x", then "app/files/". Without the trailing slash the prefix would also match
// "app/files-old/". The root gives "x", then "".
std::string R2ConnectionCheck::folderPrefix(const Url& folder) {
    std::string key = R2UploadSettings::key(folder.appendingPathComponent("x"));
    if (!key.empty()) {
        key.pop_back(); // the "x"
    }
    return key;
}

R2ConnectionCheck R2ConnectionCheck::run(const R2Host& host, const R2UploadSettings& settings, const Url& folder,
                                         std::stop_token stop) {
    // The listing stops at 50 entries, so a result of 50 means fifty or more.
    const auto objects = host.listObjects(settings.bucket, folderPrefix(folder), 50, std::move(stop));
    return R2ConnectionCheck{static_cast<int>(objects.size())};
}

} // namespace qm
