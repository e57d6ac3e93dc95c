/*
 * Derives how an uploaded file is served: its name from the public address, its Content-Type from
 * the name's extension and its Cache-Control from its kind.
 */
#include "Hosting/UploadFile.hpp"

#include "ReleaseCore/Records/Constants.hpp"

namespace qm {

std::string UploadFile::filename() const {
    return servedAt.lastPathComponent();
}

std::string_view UploadFile::contentType(std::string_view filename) {
    // The last dot counts: "App-1.2.DMG" gives "dmg". A name without a dot keeps an empty
    // extension and gets the default type.
    const auto dot = filename.rfind('.');
    std::string extension;
    if (dot != std::string_view::npos) {
        for (char c : filename.substr(dot + 1)) {
            extension += static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
        }
    }
    if (extension == "zip") {
        return "application/zip";
    }
    if (extension == "dmg") {
        return "application/x-apple-diskimage";
    }
    if (extension == "xml") {
        return "application/xml";
    }
    return Constants::archiveContentType;
}

std::string_view cacheControl(UploadFile::Kind kind) {
    // `latest` shares the feed's value.
    return kind == UploadFile::Kind::archive ? Constants::archiveCacheControl : Constants::feedCacheControl;
}

} // namespace qm
