#pragma once

#include "Platform/Core/Error.hpp"

#include <cstdint>
#include <string>

namespace qm {

/// The one failure of everything that reaches an FTP or FTPS server: the curl runner, the FTP client, the FTP
/// destination and the simulated FTP host. what() is the sentence the user sees.
class FTPError final : public Error {
public:
    enum class Kind {
        passwordMissing,
        passwordUnusable,
        settingsInvalid,
        loginRefused,
        tlsUnavailable,
        tlsFailed,
        certificateUntrusted,
        folderUnavailable,
        writeRefused,
        renameRefused,
        network,
        curlMissing,
        outsideFolders,
        fileDiffers,
        fileChanged,
        replaceInterrupted,
        curlStopped,
        unreadable,
        failed,
    };

    static FTPError passwordMissing(std::string loginLabel) { return {Kind::passwordMissing, std::move(loginLabel)}; }
    static FTPError passwordUnusable() { return {Kind::passwordUnusable}; }
    static FTPError settingsInvalid() { return {Kind::settingsInvalid}; }
    static FTPError loginRefused(std::string server) { return {Kind::loginRefused, std::move(server)}; }
    static FTPError tlsUnavailable(std::string server) { return {Kind::tlsUnavailable, std::move(server)}; }
    static FTPError tlsFailed(std::string server, std::string detail) {
        return {Kind::tlsFailed, std::move(server), std::move(detail)};
    }
    /// The certificate is signed by an authority this computer doesn't trust (not a name that differs).
    static FTPError certificateUntrusted(std::string server, std::string detail) {
        return {Kind::certificateUntrusted, std::move(server), std::move(detail)};
    }
    static FTPError folderUnavailable(std::string folder) { return {Kind::folderUnavailable, std::move(folder)}; }
    static FTPError writeRefused(std::string path) { return {Kind::writeRefused, std::move(path)}; }
    static FTPError renameRefused(std::string path) { return {Kind::renameRefused, std::move(path)}; }
    static FTPError network(std::string detail) { return {Kind::network, {}, std::move(detail)}; }
    static FTPError curlMissing() { return {Kind::curlMissing}; }
    static FTPError outsideFolders(std::string address) { return {Kind::outsideFolders, std::move(address)}; }
    static FTPError fileDiffers(std::string path) { return {Kind::fileDiffers, std::move(path)}; }
    static FTPError fileChanged(std::string fileName) { return {Kind::fileChanged, std::move(fileName)}; }
    static FTPError replaceInterrupted(std::string path, std::string aside) {
        return {Kind::replaceInterrupted, std::move(path), std::move(aside)};
    }
    static FTPError curlStopped() { return {Kind::curlStopped}; }
    static FTPError unreadable(std::string what) { return {Kind::unreadable, std::move(what)}; }
    static FTPError failed(std::int32_t code, std::string message) {
        return {Kind::failed, {}, std::move(message), code};
    }

    /// The detail a user-cancelled run carries in `network`.
    static constexpr const char* uploadStopped = "The upload was stopped.";

    Kind kind() const { return kind_; }
    /// The first payload: login label, server, folder, path, address, file name or "what".
    const std::string& subject() const { return subject_; }
    /// The second text payload: the detail of `tlsFailed`, `certificateUntrusted` and `network`, the aside path of `replaceInterrupted`,
    /// the message of `failed`.
    const std::string& detail() const { return detail_; }
    /// The curl exit status of `failed`; 0 for every other case.
    std::int32_t code() const { return code_; }

    friend bool operator==(const FTPError& a, const FTPError& b) {
        return a.kind_ == b.kind_ && a.subject_ == b.subject_ && a.detail_ == b.detail_ && a.code_ == b.code_;
    }

private:
    FTPError(Kind kind, std::string subject = {}, std::string detail = {}, std::int32_t code = 0);

    Kind kind_;
    std::string subject_;
    std::string detail_;
    std::int32_t code_;
};

/// The case's name ("loginRefused"), for test output and logs.
const char* name(FTPError::Kind kind);

} // namespace qm
