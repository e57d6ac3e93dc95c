/*
 * Maps a release file's web address to its path on the FTP server, then looks for a copy there or
 * uploads one. The lookup, the upload and the placement check all start with remotePath, so a file
 * without a valid place fails before the client is called. No state changes between calls; client
 * errors pass through to the caller.
 */
#include "Hosting/FTPDestination.hpp"

#include "Platform/Text/Sentence.hpp"
#include "Platform/Text/Text.hpp"

namespace qm {

namespace {

// Compares whole segments, so "a/../b" climbs but "a..b" doesn't.
bool climbs(std::string_view folder) {
    for (auto part : text::nonEmptyParts(folder, '/'))
        if (part == "." || part == "..")
            return true;
    return false;
}

} // namespace

FTPPath FTPDestination::remotePath(const UploadFile& file) const {
    std::string setting;
    Url base = location.downloadPrefix;
    switch (file.kind) {
    case UploadFile::Kind::archive:
        setting = settings.archiveFolder;
        break;
    case UploadFile::Kind::latest:
        setting = settings.latestFolderOrArchive();
        break;
    case UploadFile::Kind::feed:
        setting = settings.feedFolderOrArchive();
        base = location.feedURL.deletingLastPathComponent();
        break;
    }
    // Both texts end in a slash before the prefix test; otherwise a base ending in "/updates"
    // would also match a folder "/updates-old".
    const std::string baseText = UploadLocation::withTrailingSlash(base).text();
    const std::string folderText = UploadLocation::withTrailingSlash(file.servedAt.deletingLastPathComponent()).text();
    if (!folderText.starts_with(baseText))
        throw FTPError::outsideFolders(file.servedAt.text());
    // With a base ending in "/files/" and a folder ending in "/files/1.2/", this leaves "1.2/". A
    // file directly in the base folder leaves an empty string.
    const std::string rest = folderText.substr(baseText.size());
    // Decoding comes before the climbing check, so "%2E%2E" is seen as "..". Text that can't be
    // decoded is used as it stands.
    const std::string decoded = Url::percentDecode(rest).value_or(rest);
    const std::string name = file.servedAt.lastPathComponent();
    // An address whose encoded part climbs out of its folder, or whose name holds a "/", has no place below the
    // folder setting.
    if (climbs(decoded) || name.empty() || name == "." || name == ".." || name.find('/') != std::string::npos)
        throw FTPError::outsideFolders(file.servedAt.text());
    return FTPPath(FTPUploadSettings::folder(setting, decoded), name);
}

void FTPDestination::checkPlacement(const UploadFile& file) const {
    // The path is dropped; only the exception matters here.
    remotePath(file);
}

std::optional<HostedFile> FTPDestination::findHostedFile(const UploadFile& file, const FileDigest& digest,
                                                         std::stop_token stop) const {
    const FTPPath path = remotePath(file);
    const auto remote = client->fileSize(path, stop);
    if (!remote)
        return std::nullopt;
    // A different length already proves different contents, which saves the download.
    if (remote->size && *remote->size != digest.length)
        return HostedFile{*remote->size, std::nullopt};
    const auto hash = client->download(path, digest.length, stop);
    // Larger than the local file although the server named no size: not the same archive.
    if (!hash)
        throw FTPError::fileDiffers(path.description());
    // When the server named no size, the local length stands in for it; a shorter copy still shows
    // by its digest.
    return HostedFile{remote->size.value_or(digest.length), *hash};
}

UploadOutcome FTPDestination::upload(const UploadFile& file, const FileDigest& digest, const UploadProgress& progress,
                                     std::stop_token stop) const {
    const FTPPath path = remotePath(file);
    // Only the "latest" copy and the feed may move a served file aside; an archive is never replaced.
    client->upload(file.local, path, digest.length, file.kind != UploadFile::Kind::archive, progress, stop);
    return UploadOutcome::written;
}

FTPError FTPDestination::makeDiffersError(const UploadFile& file) const {
    // remotePath can throw for the same file, and this function has to return an error rather than
    // raise another one, so the bare file name is used instead.
    try {
        return FTPError::fileDiffers(remotePath(file).description());
    } catch (const FTPError&) {
        return FTPError::fileDiffers(file.filename());
    }
}

FTPError FTPDestination::makeUnreadableError(const UploadFile& file) const {
    return FTPError::unreadable(text::sentence("{} in the release folder", file.filename()));
}

FTPError FTPDestination::makeChangedError(const UploadFile& file) const {
    return FTPError::fileChanged(file.filename());
}

} // namespace qm
