#pragma once

#include <stop_token>
#include <string>

namespace qm {

/// An FTP login. The password reaches curl only on its standard input.
struct FTPLogin {
    std::string user;
    std::string password;

    friend bool operator==(const FTPLogin&, const FTPLogin&) = default;
};

/// Where the FTP client gets the login, once per curl run (the keychain provider reads the keychain each time).
class FTPLoginProviding {
public:
    virtual ~FTPLoginProviding() = default;
    /// Throws FTPError (passwordMissing when the keychain holds none).
    virtual FTPLogin loadLogin() = 0;

protected:
    FTPLoginProviding() = default;
    FTPLoginProviding(const FTPLoginProviding&) = default;
    FTPLoginProviding& operator=(const FTPLoginProviding&) = default;
};

/// A login known up front (a password just typed; register it with the redactor first).
class StaticFTPLogin final : public FTPLoginProviding {
public:
    explicit StaticFTPLogin(FTPLogin value) : value(std::move(value)) {}
    FTPLogin loadLogin() override { return value; }

    FTPLogin value;
};

} // namespace qm
