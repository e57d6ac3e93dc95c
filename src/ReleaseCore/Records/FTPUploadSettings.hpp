#pragma once

#include "Platform/Json/Json.hpp"

#include <array>
#include <optional>
#include <string>
#include <string_view>

namespace qm {

/// A project's uploads to the user's own FTP or FTPS server. The password lives in the keychain
/// under passwordAccount(), never here.
struct FTPUploadSettings {
    enum class Security { tls, none };

    /// A server as typed, once read: the lower-case host and a port other than 21.
    struct Server {
        std::string host;
        std::optional<int> port;
        bool operator==(const Server&) const = default;
    };

    std::string server;      ///< lower-case host without scheme, port or path
    std::optional<int> port; ///< none means 21
    Security security = Security::tls;
    std::string user;
    std::string archiveFolder;               ///< normalised; empty means the login's own folder
    std::optional<std::string> latestFolder; ///< none means archiveFolder
    std::optional<std::string> feedFolder;   ///< none means archiveFolder
    bool automatic = false;

    /// Keychain account (and label part) of the login's password: "user@server[:port][ (plain FTP)]".
    std::string passwordAccount() const;
    /// "server[:port]".
    std::string serverDisplayName() const;
    std::string latestFolderOrArchive() const { return latestFolder.value_or(archiveFolder); }
    std::string feedFolderOrArchive() const { return feedFolder.value_or(archiveFolder); }

    /// Reads what the user typed as the server ("ftp://Host:2121/path" gives host and port);
    /// none when it isn't a usable server.
    static std::optional<Server> serverFrom(std::string_view text);
    static bool isPlausibleHost(std::string_view text);
    static bool isPlausibleUser(std::string_view text);
    /// No control character and no "." or ".." segment; the empty text is valid.
    static bool isPlausibleFolder(std::string_view text);
    /// True when a "/"-separated piece is exactly "." or "..".
    static bool climbs(std::string_view text);
    static bool isPlausiblePassword(std::string_view text);
    /// The normal form of a folder on the server: trimmed, empty pieces dropped, a leading "/" kept.
    static std::string folder(std::string_view text);
    /// The normalised parent joined with the normalised child.
    static std::string folder(std::string_view parent, std::string_view appending);

    bool operator==(const FTPUploadSettings&) const = default;
};

/// "FTPS" or "Plain FTP", the security choice's label.
std::string_view title(FTPUploadSettings::Security security);

namespace json {
template <> struct EnumTraits<FTPUploadSettings::Security> {
    static constexpr std::array<std::pair<FTPUploadSettings::Security, std::string_view>, 2> cases{{
        {FTPUploadSettings::Security::tls, "tls"},
        {FTPUploadSettings::Security::none, "none"},
    }};
};
template <> struct Codec<FTPUploadSettings> {
    static Json encode(const FTPUploadSettings& value);
    static FTPUploadSettings decode(const Json& json);
};
} // namespace json

} // namespace qm
