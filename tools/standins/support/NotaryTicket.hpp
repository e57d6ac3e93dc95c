#pragma once

#include <filesystem>
#include <optional>
#include <string>

// Notary tickets of the stand-in notary service. A ticket names the code-directory hash it was issued for:
// the SHA-256 of an app bundle's signature manifest file, or of a flat file's bytes before its ticket.
// A bundle carries its stapled ticket in Contents/CodeResources, a flat file as its last trailer.
namespace qm::standins {

struct NotaryTicket {
    std::string cdhash;
    std::string submissionID;
    std::string issuedAt;

    std::string toJson() const;
    /// None when the text is no ticket.
    static std::optional<NotaryTicket> fromJson(const std::string& text);

    /// The hash a ticket for this item must name; none when the item is not signed.
    static std::optional<std::string> cdhashOf(const std::filesystem::path& item);
    /// The ticket stapled to the item, if any.
    static std::optional<NotaryTicket> stapledTo(const std::filesystem::path& item);
    /// Staples this ticket to the item (replacing an earlier one).
    void stapleTo(const std::filesystem::path& item) const;
};

} // namespace qm::standins
