#pragma once

// Real FTP servers for the FTP client's tests, on loopback, at ports picked at run time:
// - ScriptedFtpServer: pyftpdlib (Debian's python3-pyftpdlib, TLS through python3-openssl) with switchable faults;
// - Vsftpd: the vsftpd daemon under a private configuration, anonymous login with writes, optional FTPS.
#include "fakes/PeerProcess.hpp"
#include "Platform/Files/Files.hpp"
#include "fakes/CommandOutput.hpp"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <pwd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace qm::testing {

/// A loopback port nobody listens on right now.
inline int freeLoopbackPort() {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof address;
    ::bind(fd, reinterpret_cast<sockaddr*>(&address), size);
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &size);
    ::close(fd);
    return ntohs(address.sin_port);
}

/// True once something accepts connections on the loopback port.
inline bool acceptsConnections(int port) {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(static_cast<std::uint16_t>(port));
    const bool ok = ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    ::close(fd);
    return ok;
}

/// A self-signed certificate for 127.0.0.1 (cert.pem, key.pem) made with the openssl command.
struct TestCertificate {
    std::filesystem::path certificate;
    std::filesystem::path key;

    static TestCertificate makeIn(const std::filesystem::path& folder) {
        TestCertificate out{folder / "cert.pem", folder / "key.pem"};
        const auto result = fakes::runCommand(
            "openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes -days 2 -subj /CN=127.0.0.1 "
            "-addext subjectAltName=IP:127.0.0.1 -keyout '" +
            out.key.string() + "' -out '" + out.certificate.string() + "' 2>&1");
        if (result.exitCode() != 0)
            throw std::runtime_error("openssl failed: " + result.text);
        return out;
    }

    /// A certificate for `altName` (such as "IP:127.0.0.1") signed by a private authority of its own, whose
    /// certificate is `authority` (authority.pem) in the same folder.
    static TestCertificate signedByAuthorityIn(const std::filesystem::path& folder, const std::string& altName) {
        TestCertificate out{folder / "cert.pem", folder / "key.pem"};
        std::filesystem::create_directories(folder);
        const auto q = [](const std::filesystem::path& p) { return "'" + p.string() + "'"; };
        const auto ec = std::string(" -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes ");
        const auto result = fakes::runCommand(
            "cd " + q(folder) + " && openssl req -x509" + ec + "-days 2 -subj /CN=Private-Authority " +
            "-keyout authority.key -out authority.pem && openssl req" + ec + "-subj /CN=server -keyout " +
            q(out.key) + " -out server.csr && printf 'subjectAltName=" + altName +
            "\\n' > server.ext && openssl x509 -req -in server.csr -CA authority.pem -CAkey authority.key " +
            "-CAcreateserial -days 2 -extfile server.ext -out " + q(out.certificate) + " 2>&1");
        if (result.exitCode() != 0)
            throw std::runtime_error("openssl failed: " + result.text);
        return out;
    }
    std::filesystem::path authority() const { return certificate.parent_path() / "authority.pem"; }
};

struct ScriptedFtpOptions {
    std::string user = "uploader";
    std::string password = "s3cret-Pa55word";
    std::optional<TestCertificate> tls{};
    bool refuseRenameOntoExisting = false;
    std::vector<std::string> failRenameFrom{};
    std::vector<std::string> readOnly{};
    std::optional<std::string> gate{};
    bool dropAfterUpload = false;
};

class ScriptedFtpServer final {
public:
    explicit ScriptedFtpServer(ScriptedFtpOptions options = {}) : options_(std::move(options)) {
        std::filesystem::create_directories(root());
        std::vector<std::string> argv{"/usr/bin/python3", std::string(QM_TEST_DATA_DIR) + "/servers/scripted_ftpd.py",
                                      "--root",           root().string(),
                                      "--user",           options_.user,
                                      "--password",       options_.password};
        if (options_.tls) {
            argv.insert(argv.end(), {"--tls", options_.tls->certificate.string(), options_.tls->key.string()});
        }
        if (options_.refuseRenameOntoExisting)
            argv.push_back("--refuse-rename-onto-existing");
        for (const auto& suffix : options_.failRenameFrom)
            argv.insert(argv.end(), {"--fail-rename-from", suffix});
        for (const auto& folder : options_.readOnly)
            argv.insert(argv.end(), {"--read-only", folder});
        if (options_.gate)
            argv.insert(argv.end(), {"--gate", *options_.gate});
        if (options_.dropAfterUpload)
            argv.push_back("--drop-after-upload");
        process_ = std::make_unique<fakes::PeerProcess>(argv, fakes::PeerStreams::conversation);
        const auto line = process_->readLine();
        if (!line || !line->starts_with("port "))
            throw std::runtime_error("the test FTP server didn't start");
        port_ = std::stoi(line->substr(5));
    }

    int port() const { return port_; }
    std::filesystem::path root() const { return folder_.path() / "root"; }
    const ScriptedFtpOptions& options() const { return options_; }
    fakes::PeerProcess& process() { return *process_; }

private:
    ScriptedFtpOptions options_;
    TemporaryFolder folder_{"qm-ftpd-"};
    std::unique_ptr<fakes::PeerProcess> process_;
    int port_ = 0;
};

/// vsftpd, run as root under a private configuration: anonymous login (any password) whose writable folder is
/// "pub"; with a certificate, FTPS is required for the login and the data.
class Vsftpd final {
public:
    explicit Vsftpd(std::optional<TestCertificate> tls = std::nullopt) {
        namespace fs = std::filesystem;
        const passwd* ftp = ::getpwnam("ftp");
        if (ftp == nullptr)
            throw std::runtime_error("vsftpd's user ftp is missing");
        // The anonymous user must reach its folder; its root must not be writable by it.
        fs::permissions(folder_.path(), fs::perms(0755));
        fs::create_directories(pub());
        fs::create_directories(folder_.path() / "empty");
        fs::permissions(root(), fs::perms(0755));
        if (::chown(pub().c_str(), ftp->pw_uid, ftp->pw_gid) != 0)
            throw std::runtime_error("chown failed");

        for (int attempt = 0; attempt < 5 && !started(); ++attempt) {
            port_ = freeLoopbackPort();
            std::ofstream config(folder_.path() / "vsftpd.conf");
            config << "listen=YES\nlisten_ipv6=NO\nlisten_address=127.0.0.1\nlisten_port=" << port_
                   << "\nbackground=NO\nanonymous_enable=YES\nlocal_enable=NO\nwrite_enable=YES\n"
                      "anon_upload_enable=YES\nanon_mkdir_write_enable=YES\nanon_other_write_enable=YES\n"
                      "anon_umask=022\nno_anon_password=YES\nanon_root="
                   // vsftpd takes each passive port itself when it is asked for one: a port chosen here and let
                   // go could be taken meanwhile by another test's server, and vsftpd's refusal then came as plain
                   // text inside the TLS session ("wrong version number").
                   << root().string() << "\nftp_username=ftp\npasv_enable=YES\npasv_address=127.0.0.1"
                   << "\nseccomp_sandbox=NO\nisolate=NO\nisolate_network=NO\nxferlog_enable=NO\nsyslog_enable=NO\n"
                      "dual_log_enable=NO\nvsftpd_log_file="
                   << (folder_.path() / "vsftpd.log").string()
                   << "\nsecure_chroot_dir=" << (folder_.path() / "empty").string() << "\nconnect_from_port_20=NO\n";
            if (tls) {
                config << "ssl_enable=YES\nallow_anon_ssl=YES\nforce_anon_logins_ssl=YES\nforce_anon_data_ssl=YES\n"
                          "require_ssl_reuse=NO\nssl_ciphers=HIGH\nrsa_cert_file="
                       << tls->certificate.string() << "\nrsa_private_key_file=" << tls->key.string() << "\n";
            }
            config.close();
            process_ = std::make_unique<fakes::PeerProcess>(
                std::vector<std::string>{"/usr/sbin/vsftpd", (folder_.path() / "vsftpd.conf").string()},
                fakes::PeerStreams::conversation);
            // vsftpd says nothing when it is ready: wait until it accepts a connection (or gives up on its port).
            for (int probe = 0; probe < 500 && !acceptsConnections(port_); ++probe) {
                if (!process_->running())
                    break;
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            }
            if (!acceptsConnections(port_))
                process_.reset();
        }
        if (!started())
            throw std::runtime_error("vsftpd didn't start");
    }

    int port() const { return port_; }
    std::filesystem::path root() const { return folder_.path() / "root"; }
    /// The folder the anonymous login may write, "pub" on the server.
    std::filesystem::path pub() const { return root() / "pub"; }

private:
    bool started() const { return process_ != nullptr; }

    TemporaryFolder folder_{"qm-vsftpd-"};
    std::unique_ptr<fakes::PeerProcess> process_;
    int port_ = 0;
};

} // namespace qm::testing
