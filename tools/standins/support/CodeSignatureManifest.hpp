#pragma once

#include "Platform/Core/Error.hpp"

#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// The signature the stand-in tools give to app bundles and disk images, shared by codesign, stapler and spctl.
//
// An app bundle is signed by the JSON file Contents/_CodeSignature/manifest.json:
//   {"identity": "Developer ID Application: Example Maker (ABCDE12345)" or "-" for ad hoc,
//    "team": "ABCDE12345" (absent: not set), "flags": 65536 (0x10000 = runtime),
//    "timestamp": ISO 8601 of the secure timestamp (absent: none),
//    "entitlements": the entitlements as XML property-list text (absent: none),
//    "files": {"Contents/Info.plist": "<lower-case hex SHA-256>", ...},
//    "links": {"Contents/Frameworks/Sparkle.framework/Versions/Current": "B", ...} (absent: links not sealed)}
// "files" covers every regular file of the bundle except Contents/_CodeSignature/ and the stapled ticket
// Contents/CodeResources, with "/" between folders.
//
// A flat file (a disk image) carries its signature and its stapled ticket as trailers after its own bytes:
//   <content> [<manifest JSON> <u64 LE length> "QMCSIG01"] [<ticket JSON> <u64 LE length> "QMTICKT1"]
// Its manifest's "files" holds one entry, "", the digest of <content>.
namespace qm::standins {

class StandinError final : public Error {
public:
    using Error::Error;
};

struct CodeSignatureManifest {
    static constexpr std::int64_t runtimeFlag = 0x10000;

    std::string identity;
    std::optional<std::string> team;
    std::int64_t flags = 0;
    std::optional<std::string> timestamp;
    std::optional<std::string> entitlements;
    std::map<std::string, std::string> files;
    /// The bundle's symbolic links and their targets ("links" in the JSON); none in a manifest that doesn't
    /// seal links, whose links are then not compared.
    std::optional<std::map<std::string, std::string>> links;

    friend bool operator==(const CodeSignatureManifest&, const CodeSignatureManifest&) = default;

    bool isAdHoc() const { return identity == "-"; }
    bool isDeveloperID() const { return identity.rfind("Developer ID Application: ", 0) == 0; }

    std::string toJson() const;
    /// Throws StandinError when the text is no manifest.
    static CodeSignatureManifest fromJson(std::string_view text);

    /// <bundle>/Contents/_CodeSignature/manifest.json
    static std::filesystem::path location(const std::filesystem::path& bundle);
    /// None when the bundle has no manifest; throws StandinError when it is damaged.
    static std::optional<CodeSignatureManifest> readBundle(const std::filesystem::path& bundle);
    void writeBundle(const std::filesystem::path& bundle) const;

    /// The digest table of a bundle as it is now (every regular file outside the signature and the ticket).
    static std::map<std::string, std::string> digestBundle(const std::filesystem::path& bundle);
    /// Every symbolic link of a bundle (outside the signature) with its target, never followed.
    static std::map<std::string, std::string> linksOfBundle(const std::filesystem::path& bundle);
    /// Paths that differ between this manifest and the bundle: changed, missing or added files (and links, when
    /// the manifest seals them), sorted.
    std::vector<std::string> mismatches(const std::filesystem::path& bundle) const;
};

/// A flat file split into its own bytes and its trailers.
struct FlatFile {
    std::string content;
    std::optional<std::string> signatureJson; ///< the signature manifest's JSON, exactly as stored
    std::optional<std::string> ticket;        ///< the stapled ticket's JSON

    /// The parsed signature; none when unsigned. Throws StandinError when it is damaged.
    std::optional<CodeSignatureManifest> signature() const;

    /// Throws StandinError when the file can't be read or a trailer is damaged.
    static FlatFile read(const std::filesystem::path& file);
    /// Writes content and trailers back atomically.
    void write(const std::filesystem::path& file) const;
    /// The bytes without the ticket: what a ticket is issued for.
    std::string signedBytes() const;
};

/// Lower-case hex SHA-256 of bytes and of a whole file.
std::string sha256Hex(std::string_view bytes);
std::string sha256HexOfFile(const std::filesystem::path& file);

} // namespace qm::standins
