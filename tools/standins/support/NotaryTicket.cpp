/*
 * Makes, reads and attaches tickets for two kinds of item, told apart by whether the path is a
 * directory: a bundle keeps its ticket as a separate file, anything else goes through FlatFile and
 * its trailers. A ticket is issued for the hash cdhashOf gives. Neither stapleTo nor stapledTo
 * compares the two hashes, so a caller that cares must do so.
 */
#include "support/NotaryTicket.hpp"

#include "Platform/Files/Files.hpp"
#include "Platform/Json/Json.hpp"
#include "support/CodeSignatureManifest.hpp"

namespace qm::standins {
namespace {

std::filesystem::path bundleTicket(const std::filesystem::path& bundle) {
    return bundle / "Contents" / "CodeResources";
}

} // namespace

std::string NotaryTicket::toJson() const {
    return json::pretty(json::Json{{"cdhash", cdhash}, {"submissionID", submissionID}, {"issuedAt", issuedAt}});
}

// Text that doesn't parse and a missing field both end in the catch, so stapledTo reports a
// damaged ticket as none.
std::optional<NotaryTicket> NotaryTicket::fromJson(const std::string& text) {
    try {
        const auto j = json::parse(text);
        json::Reader r(j);
        return NotaryTicket{r.required<std::string>("cdhash"), r.required<std::string>("submissionID"),
                            r.required<std::string>("issuedAt")};
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

std::optional<std::string> NotaryTicket::cdhashOf(const std::filesystem::path& item) {
    if (std::filesystem::is_directory(item)) {
        auto manifest = files::readIfPresent(CodeSignatureManifest::location(item));
        if (!manifest)
            return std::nullopt;
        // Hashes the manifest text as stored, so even changed white space gives another hash.
        return sha256Hex(*manifest);
    }
    const FlatFile flat = FlatFile::read(item);
    if (!flat.signatureJson)
        return std::nullopt;
    // Leaves the ticket out, so stapling doesn't change the hash.
    return sha256Hex(flat.signedBytes());
}

std::optional<NotaryTicket> NotaryTicket::stapledTo(const std::filesystem::path& item) {
    if (std::filesystem::is_directory(item)) {
        auto text = files::readIfPresent(bundleTicket(item));
        return text ? fromJson(*text) : std::nullopt;
    }
    const FlatFile flat = FlatFile::read(item);
    return flat.ticket ? fromJson(*flat.ticket) : std::nullopt;
}

void NotaryTicket::stapleTo(const std::filesystem::path& item) const {
    if (std::filesystem::is_directory(item)) {
        files::writeAtomically(bundleTicket(item), toJson());
        return;
    }
    FlatFile flat = FlatFile::read(item);
    flat.ticket = toJson();
    flat.write(item);
}

} // namespace qm::standins
