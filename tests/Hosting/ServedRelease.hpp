#pragma once

// A release's files for the end-to-end upload tests: written to a private folder and described as the web server in
// front of the host serves them under /app/, so the verifier can read them back over real HTTP.
#include "Hosting/FileDigest.hpp"
#include "Hosting/UploadFile.hpp"
#include "Hosting/UploadVerifier.hpp"
#include "Platform/Crypto/Random.hpp"
#include "Platform/Files/Files.hpp"

#include "fakes/NginxPeer.hpp"

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <utility>

namespace qm::testing {

/// A feed with one item, build `build`, whose archive is served below `base`.
inline std::string feedListing(const std::string& base, const std::string& build) {
    return R"(<?xml version="1.0" encoding="utf-8"?>
<rss version="2.0" xmlns:sparkle="http://www.andymatuschak.org/xml-namespaces/sparkle"><channel><title>App</title>
<item><title>1.2</title><sparkle:version>)" +
           build + "</sparkle:version><enclosure url=\"" + base +
           "app/App-1.2.zip\" length=\"1\" type=\"application/octet-stream\"/></item></channel></rss>";
}

/// What the verifier expects of an uploaded archive or latest copy.
inline ExpectedFile expected(const UploadFile& f) {
    return {f.filename(), f.servedAt, f.expected->length, f.expected->sha256};
}

class ServedRelease {
public:
    explicit ServedRelease(const fakes::NginxPeer& web) : web_(web) {}

    std::filesystem::path write(const std::string& name, const std::string& contents) const {
        const auto path = folder_.path() / name;
        std::ofstream(path, std::ios::binary) << contents;
        return path;
    }
    UploadFile file(UploadFile::Kind kind, const std::string& name, const std::filesystem::path& local) const {
        return {kind, local, *Url::parse(web_.url("/app/" + name)),
                kind == UploadFile::Kind::feed ? std::optional<FileDigest>() : std::optional(fileDigest(local))};
    }

    /// Version 1.2, build 12: a 300,000-byte random archive, its latest copy and the feed that lists it.
    struct Files {
        std::string contents;
        UploadFile archive;
        UploadFile latest;
        UploadFile feed;
    };
    Files version12() const {
        const Bytes random = randomBytes(300000);
        std::string contents(random.begin(), random.end());
        auto archive = file(UploadFile::Kind::archive, "App-1.2.zip", write("App-1.2.zip", contents));
        auto latest = file(UploadFile::Kind::latest, "App-latest.zip", write("App-latest.zip", contents));
        auto feed = file(UploadFile::Kind::feed, "appcast.xml", write("appcast.xml", feedListing(web_.url(), "12")));
        return {std::move(contents), std::move(archive), std::move(latest), std::move(feed)};
    }

    /// `served` with other contents under the same served name (a rebuilt archive, a newer feed).
    UploadFile replaced(const UploadFile& served, const std::string& localName, const std::string& contents) const {
        UploadFile changed = served;
        changed.local = write(localName, contents);
        if (changed.expected)
            changed.expected = fileDigest(changed.local);
        return changed;
    }

private:
    const fakes::NginxPeer& web_;
    TemporaryFolder folder_;
};

} // namespace qm::testing
