#pragma once

#include "Platform/Files/Files.hpp"

#include "fakes/PeerProcess.hpp"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <fstream>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>

namespace qm::fakes {

/// Debian's nginx on 127.0.0.1 and a free port chosen at run time, with a private configuration in a temporary
/// folder: one process (no master, no daemon), no access log, every temporary path its own. The test gives the
/// body of the one server block.
class NginxPeer final {
public:
    explicit NginxPeer(const std::string& serverBody) {
        for (int attempt = 0; attempt < 5 && !process_; ++attempt) {
            port_ = freePort();
            writeConfiguration(serverBody);
            auto process = std::make_unique<PeerProcess>(
                std::vector<std::string>{"/usr/sbin/nginx", "-e", "stderr", "-p", folder_.path().string(), "-c",
                                         (folder_.path() / "nginx.conf").string()});
            // Another program may have taken the port meanwhile: then nginx has ended.
            if (waitUntilListening() && process->running()) {
                process_ = std::move(process);
            } else {
                process->waitForLine("\x01", std::chrono::milliseconds(200));
                log_ = process->seen();
            }
        }
        if (!process_) {
            throw std::runtime_error("nginx didn't start: " + log_);
        }
    }

    int port() const { return port_; }
    std::string url(const std::string& path = "/") const { return "http://127.0.0.1:" + std::to_string(port_) + path; }

private:
    static int freePort() {
        const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t size = sizeof address;
        ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &size);
        ::close(fd);
        return ntohs(address.sin_port);
    }

    void writeConfiguration(const std::string& serverBody) {
        const std::string root = folder_.path().string();
        std::ofstream(folder_.path() / "nginx.conf")
            << "daemon off;\nmaster_process off;\nworker_processes 1;\npid " << root << "/nginx.pid;\n"
            << "error_log stderr notice;\nevents { worker_connections 64; }\nhttp {\n  access_log off;\n"
            << "  client_body_temp_path " << root << "/body;\n  proxy_temp_path " << root << "/proxy;\n"
            << "  fastcgi_temp_path " << root << "/fastcgi;\n  uwsgi_temp_path " << root << "/uwsgi;\n"
            << "  scgi_temp_path " << root << "/scgi;\n  default_type application/octet-stream;\n"
            << "  server {\n    listen 127.0.0.1:" << port_ << ";\n"
            << serverBody << "\n  }\n}\n";
    }

    /// Connects until nginx answers; bounded so a failed start can't hang the test.
    bool waitUntilListening() const {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        for (int i = 0; i < 200; ++i) {
            const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
            sockaddr_in address{};
            address.sin_family = AF_INET;
            address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
            address.sin_port = htons(static_cast<uint16_t>(port_));
            const bool connected = ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
            ::close(fd);
            if (connected) {
                return true;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(25));
        }
        return false;
    }

    TemporaryFolder folder_;
    int port_ = 0;
    std::unique_ptr<PeerProcess> process_;
    std::string log_;
};

} // namespace qm::fakes
