#include "support/CodeSignatureManifest.hpp"

#include "Platform/Crypto/Hex.hpp"
#include "Platform/Crypto/Sha256.hpp"
#include "Platform/Files/Files.hpp"
#include "Platform/Json/Json.hpp"

#include <algorithm>
#include <cstring>
#include <set>

namespace qm::standins {
namespace {

namespace fs = std::filesystem;

constexpr std::string_view signatureMagic = "QMCSIG01";
constexpr std::string_view ticketMagic = "QMTICKT1";
constexpr std::size_t footerSize = 16;

std::string footer(std::uint64_t length, std::string_view magic) {
    std::string out(8, '\0');
    for (int i = 0; i < 8; ++i)
        out[i] = static_cast<char>((length >> (8 * i)) & 0xff);
    out += magic;
    return out;
}

/// Splits one trailer with the magic off the end of `bytes`; none when the bytes don't end with one.
std::optional<std::string> peel(std::string& bytes, std::string_view magic) {
    if (bytes.size() < footerSize)
        return std::nullopt;
    if (std::string_view(bytes).substr(bytes.size() - magic.size()) != magic)
        return std::nullopt;
    std::uint64_t length = 0;
    for (int i = 7; i >= 0; --i)
        length = (length << 8) | static_cast<std::uint8_t>(bytes[bytes.size() - footerSize + i]);
    if (length > bytes.size() - footerSize)
        throw StandinError("The file's trailer is damaged.");
    const std::size_t start = bytes.size() - footerSize - length;
    std::string payload = bytes.substr(start, length);
    bytes.resize(start);
    return payload;
}

bool excluded(const std::string& relative) {
    return relative.rfind("Contents/_CodeSignature/", 0) == 0 || relative == "Contents/CodeResources";
}

/// Walks the bundle without following links, handing each entry outside the signature and the ticket to visit
/// with its path relative to the bundle.
template <class Visit> void forEachSealed(const fs::path& bundle, Visit visit) {
    std::error_code ec;
    fs::recursive_directory_iterator it(bundle, fs::directory_options::none, ec), end;
    if (ec)
        throw StandinError("Couldn't read " + bundle.string() + ": " + ec.message());
    for (; it != end; it.increment(ec)) {
        if (ec)
            throw StandinError("Couldn't read " + bundle.string() + ": " + ec.message());
        const std::string relative = it->path().lexically_relative(bundle).generic_string();
        if (!excluded(relative))
            visit(*it, relative);
    }
}

} // namespace

std::string CodeSignatureManifest::toJson() const {
    json::Json j = json::Json::object();
    j["identity"] = identity;
    if (team)
        j["team"] = *team;
    j["flags"] = flags;
    if (timestamp)
        j["timestamp"] = *timestamp;
    if (entitlements)
        j["entitlements"] = *entitlements;
    j["files"] = files;
    if (links)
        j["links"] = *links;
    return json::pretty(j);
}

CodeSignatureManifest CodeSignatureManifest::fromJson(std::string_view text) {
    try {
        const json::Json j = json::parse(text);
        json::Reader r(j);
        CodeSignatureManifest m;
        m.identity = r.required<std::string>("identity");
        m.team = r.optional<std::string>("team");
        m.flags = r.optional<std::int64_t>("flags").value_or(0);
        m.timestamp = r.optional<std::string>("timestamp");
        m.entitlements = r.optional<std::string>("entitlements");
        m.files =
            r.optional<std::map<std::string, std::string>>("files").value_or(std::map<std::string, std::string>{});
        m.links = r.optional<std::map<std::string, std::string>>("links");
        return m;
    } catch (const std::exception& e) {
        throw StandinError(std::string("The code signature is damaged: ") + e.what());
    }
}

fs::path CodeSignatureManifest::location(const fs::path& bundle) {
    return bundle / "Contents" / "_CodeSignature" / "manifest.json";
}

std::optional<CodeSignatureManifest> CodeSignatureManifest::readBundle(const fs::path& bundle) {
    auto text = files::readIfPresent(location(bundle));
    if (!text)
        return std::nullopt;
    return fromJson(*text);
}

void CodeSignatureManifest::writeBundle(const fs::path& bundle) const {
    fs::create_directories(location(bundle).parent_path());
    files::writeAtomically(location(bundle), toJson());
}

std::map<std::string, std::string> CodeSignatureManifest::digestBundle(const fs::path& bundle) {
    std::map<std::string, std::string> out;
    forEachSealed(bundle, [&](const fs::directory_entry& entry, const std::string& relative) {
        if (fs::is_regular_file(entry.symlink_status())) // links are never followed
            out[relative] = Sha256::fileDigestHex(entry.path());
    });
    return out;
}

std::map<std::string, std::string> CodeSignatureManifest::linksOfBundle(const fs::path& bundle) {
    std::map<std::string, std::string> out;
    forEachSealed(bundle, [&](const fs::directory_entry& entry, const std::string& relative) {
        if (entry.is_symlink())
            out[relative] = fs::read_symlink(entry.path()).string();
    });
    return out;
}

std::vector<std::string> CodeSignatureManifest::mismatches(const fs::path& bundle) const {
    const auto now = digestBundle(bundle);
    std::set<std::string> differing;
    for (const auto& [path, digest] : files) {
        auto it = now.find(path);
        if (it == now.end() || it->second != digest)
            differing.insert(path);
    }
    for (const auto& [path, digest] : now)
        if (!files.contains(path))
            differing.insert(path);
    if (links) {
        const auto linksNow = linksOfBundle(bundle);
        for (const auto& [path, target] : *links) {
            auto it = linksNow.find(path);
            if (it == linksNow.end() || it->second != target)
                differing.insert(path);
        }
        for (const auto& [path, target] : linksNow)
            if (!links->contains(path))
                differing.insert(path);
    }
    return {differing.begin(), differing.end()};
}

FlatFile FlatFile::read(const fs::path& file) {
    std::string bytes;
    try {
        bytes = files::read(file);
    } catch (const std::exception& e) {
        throw StandinError(e.what());
    }
    FlatFile out;
    out.ticket = peel(bytes, ticketMagic);
    out.signatureJson = peel(bytes, signatureMagic);
    out.content = std::move(bytes);
    return out;
}

std::optional<CodeSignatureManifest> FlatFile::signature() const {
    if (!signatureJson)
        return std::nullopt;
    return CodeSignatureManifest::fromJson(*signatureJson);
}

std::string FlatFile::signedBytes() const {
    std::string bytes = content;
    if (signatureJson) {
        bytes += *signatureJson;
        bytes += footer(signatureJson->size(), signatureMagic);
    }
    return bytes;
}

void FlatFile::write(const fs::path& file) const {
    std::string bytes = signedBytes();
    if (ticket) {
        bytes += *ticket;
        bytes += footer(ticket->size(), ticketMagic);
    }
    files::writeAtomically(file, bytes);
}

std::string sha256Hex(std::string_view bytes) {
    return hex::encode(Sha256::digest(bytes));
}

std::string sha256HexOfFile(const fs::path& file) {
    return Sha256::fileDigestHex(file);
}

} // namespace qm::standins
