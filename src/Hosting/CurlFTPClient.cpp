#include "Hosting/CurlFTPClient.hpp"

#include "Hosting/CurlMessages.hpp"
#include "Platform/Crypto/Hex.hpp"
#include "Platform/Crypto/Sha256.hpp"
#include "Platform/Text/Sentence.hpp"
#include "Platform/Text/Text.hpp"
#include "ReleaseCore/Tools/ToolOutput.hpp"

#include <algorithm>
#include <mutex>

namespace qm {

namespace {

using Security = FTPUploadSettings::Security;

/// Letters, digits and -._~!$&'()*+,=@ stay; every other byte becomes %XX.
std::string encodeSegment(std::string_view segment) {
    static constexpr std::string_view kept = "-._~!$&'()*+,=@";
    static constexpr char digits[] = "0123456789ABCDEF";
    std::string out;
    for (char ch : segment) {
        const auto c = static_cast<unsigned char>(ch);
        const bool alnum = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
        if (alnum || kept.find(ch) != std::string_view::npos) {
            out += ch;
        } else {
            out += '%';
            out += digits[c >> 4];
            out += digits[c & 0xF];
        }
    }
    return out;
}

/// Every text must be a usable folder or path: no control character (which could end an FTP command line and
/// start another) and no "." or ".." segment.
void checkFolders(std::initializer_list<std::string_view> texts) {
    for (auto text : texts)
        if (!FTPUploadSettings::isPlausibleFolder(text))
            throw FTPError::settingsInvalid();
}

std::string decodeLossy(const std::string& bytes) {
    return decodeUtf8Lossy(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
}

bool isOneOf(std::int32_t status, std::initializer_list<std::int32_t> statuses) {
    return std::find(statuses.begin(), statuses.end(), status) != statuses.end();
}

} // namespace

CurlFTPClient::CurlFTPClient(std::string server, std::optional<int> port, Security security,
                             std::shared_ptr<FTPLoginProviding> login, std::shared_ptr<CurlRunning> runner,
                             std::optional<std::filesystem::path> caCertificate)
    : server(std::move(server)), port(port), security(security), login(std::move(login)), runner(std::move(runner)),
      caCertificate(std::move(caCertificate)) {}

std::vector<std::string> CurlFTPClient::arguments(const std::vector<std::string>& operation) const {
    // -q first: no user .curlrc is read. The login comes on standard input through --config -.
    std::vector<std::string> out{"-q", "--config",      "-", "--show-error", "--globoff", "--connect-timeout",
                                 "20", "--speed-limit", "1", "--speed-time", "60"};
    if (security == Security::tls) {
        out.push_back("--ssl-reqd");
        out.push_back("--tlsv1.2");
        // Capped at TLS 1.2: under 1.3 the server's session tickets arrive on the data connection after the
        // handshake; curl closes that connection with them unread, the kernel answers with a reset, and servers
        // such as vsftpd on OpenSSL 3 then refuse a complete upload with 426.
        out.push_back("--tls-max");
        out.push_back("1.2");
    }
    if (caCertificate) {
        out.push_back("--cacert");
        out.push_back(caCertificate->string());
    }
    out.insert(out.end(), operation.begin(), operation.end());
    return out;
}

std::string CurlFTPClient::escapeConfigValue(std::string_view text) {
    std::string out;
    for (char c : text) {
        switch (c) {
        case '\t':
            out += "\\t";
            break;
        case '\n':
            out += "\\n";
            break;
        case '\v':
            out += "\\v";
            break;
        case '\r':
            out += "\\r";
            break;
        case '"':
            out += "\\\"";
            break;
        case '\\':
            out += "\\\\";
            break;
        default:
            out += c;
        }
    }
    return out;
}

std::string CurlFTPClient::configLine(const FTPLogin& login) {
    return "user = \"" + escapeConfigValue(login.user) + ":" + escapeConfigValue(login.password) + "\"\n";
}

std::string CurlFTPClient::url(std::string_view folder, std::string_view name) const {
    const std::string normal = FTPUploadSettings::folder(folder);
    std::string folderText;
    for (auto segment : text::nonEmptyParts(normal, '/')) {
        if (!folderText.empty())
            folderText += '/';
        folderText += encodeSegment(segment);
    }
    // "%2F" makes curl start from the server's top rather than from the login's own folder.
    if (!normal.empty() && normal.front() == '/')
        folderText.insert(0, "%2F");
    if (!folderText.empty())
        folderText += '/';
    std::string address = "ftp://" + server;
    if (port)
        address += ":" + std::to_string(*port);
    return address + "/" + folderText + encodeSegment(name);
}

FTPError CurlFTPClient::errorForStatus(std::int32_t status, std::string_view errorText, const FTPPath& path,
                                       std::string_view name, std::string_view folderAsGiven) const {
    const std::string message = curlErrorMessage(errorText);
    if (isOneOf(status, {6, 7, 28, 52, 55, 56}))
        return FTPError::network(message.empty() ? "curl error " + std::to_string(status) : message);
    if (status == 9)
        return FTPError::folderUnavailable(std::string(folderAsGiven));
    if (status == 21)
        return FTPError::renameRefused(path.description());
    if (status == 25)
        return FTPError::writeRefused(path.description());
    if (status == 26)
        return FTPError::unreadable(text::sentence("The release folder's copy of {}", name));
    // curl gives 60 both for a certificate no trusted authority signed and for one made for another name; only
    // its message tells them apart, and the advice differs.
    if (isOneOf(status, {60, 77}) && message.find("subject name") == std::string::npos)
        return FTPError::certificateUntrusted(server, message);
    if (isOneOf(status, {35, 51, 53, 54, 58, 59, 60, 66, 77, 80, 83, 90, 91}))
        return FTPError::tlsFailed(server, message);
    if (status == 64)
        return FTPError::tlsUnavailable(server);
    if (status == 67)
        return FTPError::loginRefused(server);
    return FTPError::failed(status, message);
}

CurlResult CurlFTPClient::run(const std::vector<std::string>& operation, const CurlOutputHandler& onOutput,
                              const CurlErrorHandler& onError, std::stop_token stop) const {
    if (!FTPUploadSettings::isPlausibleHost(server) || (port && (*port < 1 || *port > 65535)))
        throw FTPError::settingsInvalid();
    const FTPLogin credentials = login->loadLogin();
    if (!FTPUploadSettings::isPlausibleUser(credentials.user))
        throw FTPError::settingsInvalid();
    if (!FTPUploadSettings::isPlausiblePassword(credentials.password))
        throw FTPError::passwordUnusable();
    // The run stops before it starts when the caller already gave up.
    if (stop.stop_requested())
        throw FTPError::network(FTPError::uploadStopped);
    return runner->run(arguments(operation), configLine(credentials), onOutput, onError, std::move(stop));
}

std::vector<std::string> CurlFTPClient::listedNames(std::string_view listing) {
    std::vector<std::string> names;
    for (auto line : curlOutputLines(listing, false)) {
        const auto pieces = text::nonEmptyParts(line, '/');
        names.emplace_back(pieces.empty() ? line : pieces.back());
    }
    return names;
}

std::optional<std::int64_t> CurlFTPClient::contentLength(std::string_view headers) {
    static constexpr std::string_view prefix = "content-length:";
    for (auto line : curlOutputLines(headers, false)) {
        if (line.size() < prefix.size())
            continue;
        if (text::lowercased(line.substr(0, prefix.size())) != prefix)
            continue;
        std::string_view rest = line.substr(prefix.size());
        const auto first = rest.find_first_not_of(" \t");
        if (first == std::string_view::npos)
            return std::nullopt;
        rest = rest.substr(first, rest.find_last_not_of(" \t") - first + 1);
        return text::decimalInteger(rest);
    }
    return std::nullopt;
}

std::optional<std::vector<std::string>> CurlFTPClient::listFolder(const std::string& folder, std::stop_token stop) {
    checkFolders({folder});
    std::mutex mutex;
    std::string buffer;
    const auto result = run(
        {"--silent", "--list-only", "--max-filesize", std::to_string(listingLimit), "--max-time", "120",
         url(folder, "")},
        [&](const std::uint8_t* data, std::size_t size) {
            std::lock_guard lock(mutex);
            if (static_cast<std::int64_t>(buffer.size()) < listingLimit)
                buffer.append(reinterpret_cast<const char*>(data), size);
        },
        {}, stop);
    if (result.status == 9)
        return std::nullopt;
    if (result.status != 0)
        throw errorForStatus(result.status, result.errorText, FTPPath(folder, ""), "", folder);
    std::lock_guard lock(mutex);
    return listedNames(decodeLossy(buffer));
}

std::optional<FTPRemoteFile> CurlFTPClient::fileSize(const FTPPath& path, std::stop_token stop) {
    checkFolders({path.description()});
    std::mutex mutex;
    std::string output;
    const auto result = run(
        {"--silent", "-I", url(path.folder, path.name)},
        [&](const std::uint8_t* data, std::size_t size) {
            std::lock_guard lock(mutex);
            output.append(reinterpret_cast<const char*>(data), size);
        },
        {}, stop);
    if (result.status == 0) {
        std::lock_guard lock(mutex);
        if (auto size = contentLength(decodeLossy(output)))
            return FTPRemoteFile{*size};
    }
    if (result.status == 0 || result.status == 78) {
        const auto names = listFolder(path.folder, stop);
        if (names && std::find(names->begin(), names->end(), path.name) != names->end())
            return FTPRemoteFile{};
        return std::nullopt;
    }
    if (result.status == 9)
        return std::nullopt;
    throw errorForStatus(result.status, result.errorText, path, path.name, path.folder);
}

std::optional<std::string> CurlFTPClient::download(const FTPPath& path, std::int64_t maxBytes, std::stop_token stop) {
    checkFolders({path.description()});
    std::mutex mutex;
    Sha256 hash;
    std::int64_t received = 0;
    const auto result = run(
        {"--silent", "--max-filesize", std::to_string(maxBytes), url(path.folder, path.name)},
        [&](const std::uint8_t* data, std::size_t size) {
            std::lock_guard lock(mutex);
            received += static_cast<std::int64_t>(size);
            hash.update(std::string_view(reinterpret_cast<const char*>(data), size));
        },
        {}, stop);
    if (result.status == 63)
        return std::nullopt;
    if (result.status != 0)
        throw errorForStatus(result.status, result.errorText, path, path.name, path.folder);
    std::lock_guard lock(mutex);
    // curl checks the limit against the size the server announces; a server that announces none is held to it
    // here, so a larger file never passes for one that fits.
    if (received > maxBytes)
        return std::nullopt;
    return hex::encode(hash.finish());
}

void CurlFTPClient::upload(const std::filesystem::path& local, const FTPPath& path, std::int64_t size, bool replacing,
                           const FTPProgress& progress, std::stop_token stop) {
    const FTPPath temp = path.sibling(temporaryUploadName(path.name));
    const FTPPath old = path.sibling(oldCopyName(path.name));
    checkFolders({path.description(), temp.description(), old.description()});

    // curl stores the file under the temporary name and, after the transfer ("-" before the command), renames it
    // in the address's folder; the names in the two commands are bare.
    const auto result = run(
        {"-#", "--ftp-create-dirs", "-T", local.string(), url(temp.folder, temp.name), "-Q", "-RNFR " + temp.name, "-Q",
         "-RNTO " + path.name},
        {},
        [&](const std::string& chunk) {
            if (!progress)
                return;
            if (auto fraction = curlProgressFraction(chunk))
                progress(static_cast<std::int64_t>(static_cast<double>(size) * *fraction));
        },
        stop);
    if (result.status == 0)
        return;
    if (result.status == 21 && replacing)
        return replace(path, temp, old, stop);
    // For 21 that is renameRefused; the temporary copy stays on the server.
    throw errorForStatus(result.status, result.errorText, path, path.name, path.folder);
}

void CurlFTPClient::replace(const FTPPath& path, const FTPPath& temp, const FTPPath& old, std::stop_token stop) {
    // Nothing is transferred: -I on the login's own folder carries the commands. A leading "*" lets curl go on
    // when that command fails.
    const auto result =
        run({"--silent", "-I", url("", ""), "-Q", "*DELE " + old.description(), "-Q", "RNFR " + path.description(),
             "-Q", "RNTO " + old.description(), "-Q", "RNFR " + temp.description(), "-Q", "RNTO " + path.description(),
             "-Q", "*DELE " + old.description()},
            {}, {}, stop);
    if (result.status == 0)
        return;
    const FTPError failure = errorForStatus(result.status, result.errorText, path, path.name, path.folder);
    // The live file is still in place, or there is nothing to put back.
    if (fileSize(path, stop) || !fileSize(old, stop))
        throw failure;
    // The live file was moved aside and the new one did not take its place: put the old one back.
    const auto restore =
        run({"--silent", "-I", url("", ""), "-Q", "RNFR " + old.description(), "-Q", "RNTO " + path.description()}, {},
            {}, stop);
    if (restore.status == 0)
        throw failure;
    throw FTPError::replaceInterrupted(path.description(), old.description());
}

} // namespace qm
