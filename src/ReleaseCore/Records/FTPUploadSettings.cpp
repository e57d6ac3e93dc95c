/*
 * Brings what the user typed for an FTP server into a normal form, checks it, builds display and
 * keychain texts from it and converts the settings to and from JSON. serverFrom strips scheme and
 * path, splits off the port and lets isPlausibleHost judge the lower-cased host. The folder
 * functions only normalise and keep a ".." piece, so isPlausibleFolder has to be asked separately.
 */
#include "ReleaseCore/Records/FTPUploadSettings.hpp"

#include "Platform/Text/Text.hpp"

#include <cstdint>
#include <vector>

namespace qm {

namespace {

// Lowers only the letters of text, so lowerPrefix must already be lower-case.
bool startsWithIgnoringAsciiCase(std::string_view text, std::string_view lowerPrefix) {
    if (text.size() < lowerPrefix.size())
        return false;
    for (std::size_t i = 0; i < lowerPrefix.size(); ++i) {
        char c = text[i];
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
        if (c != lowerPrefix[i])
            return false;
    }
    return true;
}

} // namespace

std::string_view title(FTPUploadSettings::Security security) {
    return security == FTPUploadSettings::Security::tls ? "FTPS" : "Plain FTP";
}

// The password is found under this text, so a change of user, server, port or security leads to
// another account: "user@host:2121" and "user@host:2121 (plain FTP)" are separate entries.
std::string FTPUploadSettings::passwordAccount() const {
    std::string account = user + "@" + serverDisplayName();
    if (security == Security::none)
        account += " (plain FTP)";
    return account;
}

std::string FTPUploadSettings::serverDisplayName() const {
    return port ? server + ":" + std::to_string(*port) : server;
}

std::optional<FTPUploadSettings::Server> FTPUploadSettings::serverFrom(std::string_view typed) {
    std::string text = text::trimmed(typed);
    std::string_view rest = text;
    if (startsWithIgnoringAsciiCase(rest, "ftp://"))
        rest.remove_prefix(6);
    if (startsWithIgnoringAsciiCase(rest, "ftps://"))
        rest.remove_prefix(7);
    // The scheme has to be gone by now, as its own slashes would end the text here. Cutting the
    // path before the port search keeps a colon in the path from being taken for the port's.
    if (auto slash = rest.find('/'); slash != std::string_view::npos)
        rest = rest.substr(0, slash);

    std::optional<int> port;
    std::string_view host = rest;
    if (auto colon = rest.rfind(':'); colon != std::string_view::npos) {
        auto value = text::decimalInteger(rest.substr(colon + 1));
        if (!value || *value < 1 || *value > 65535)
            return std::nullopt;
        // Port 21 is stored as none, so "host:21" and "host" give equal servers and the same
        // keychain account.
        if (*value != 21)
            port = static_cast<int>(*value);
        host = rest.substr(0, colon);
    }
    // A colon, "@" or bracket still in the host makes the check fail, so "user@host" and a
    // bracketed IPv6 address give none.
    std::string lowerHost = text::lowercased(host);
    if (!isPlausibleHost(lowerHost))
        return std::nullopt;
    return Server{std::move(lowerHost), port};
}

bool FTPUploadSettings::isPlausibleHost(std::string_view text) {
    if (text.empty())
        return false;
    for (char c : text) {
        const bool ok =
            (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '.';
        if (!ok)
            return false;
    }
    return true;
}

bool FTPUploadSettings::isPlausibleUser(std::string_view text) {
    return !text.empty() && text.find(':') == std::string_view::npos && !text::hasControlCharacter(text);
}

bool FTPUploadSettings::isPlausibleFolder(std::string_view text) {
    return !text::hasControlCharacter(text) && !climbs(text);
}

// Compares whole pieces: "a/../b" climbs, "a..b" does not.
bool FTPUploadSettings::climbs(std::string_view text) {
    for (auto piece : text::nonEmptyParts(text, '/'))
        if (piece == "." || piece == "..")
            return true;
    return false;
}

bool FTPUploadSettings::isPlausiblePassword(std::string_view text) {
    return !text::hasControlCharacter(text);
}

std::string FTPUploadSettings::folder(std::string_view typed) {
    const std::string text = text::trimmed(typed);
    std::string result;
    for (auto piece : text::nonEmptyParts(text, '/')) {
        if (!result.empty())
            result += '/';
        result += piece;
    }
    // "/a//b/" has become "a/b" by now and gets its slash back as "/a/b"; a lone "/" has no pieces
    // and ends as "/", distinct from the empty text.
    if (!text.empty() && text.front() == '/')
        result.insert(result.begin(), '/');
    return result;
}

std::string FTPUploadSettings::folder(std::string_view parent, std::string_view appending) {
    const std::string child = folder(appending);
    if (child.empty())
        return folder(parent);
    const std::string base = folder(parent);
    if (base.empty())
        return child;
    // The root already ends in a slash, so "/" with "a" gives "/a", not "//a".
    if (base == "/")
        return "/" + child;
    return base + "/" + child;
}

namespace json {

Json Codec<FTPUploadSettings>::encode(const FTPUploadSettings& v) {
    return Writer()
        .set("server", v.server)
        .set("port", v.port)
        .set("security", v.security)
        .set("user", v.user)
        .set("archiveFolder", v.archiveFolder)
        .set("latestFolder", v.latestFolder)
        .set("feedFolder", v.feedFolder)
        .set("automatic", v.automatic)
        .take();
}

// Designated initializers must keep the order in which the struct declares its members, and the
// keys must match those encode writes.
FTPUploadSettings Codec<FTPUploadSettings>::decode(const Json& json) {
    Reader r(json);
    return FTPUploadSettings{
        .server = r.required<std::string>("server"),
        .port = r.optional<int>("port"),
        .security = r.required<FTPUploadSettings::Security>("security"),
        .user = r.required<std::string>("user"),
        .archiveFolder = r.required<std::string>("archiveFolder"),
        .latestFolder = r.optional<std::string>("latestFolder"),
        .feedFolder = r.optional<std::string>("feedFolder"),
        .automatic = r.required<bool>("automatic"),
    };
}

} // namespace json
} // namespace qm
