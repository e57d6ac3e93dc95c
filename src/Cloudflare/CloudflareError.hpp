#pragma once

#include "Platform/Core/Error.hpp"

#include <string>

namespace qm {

/// The error of every Cloudflare operation. what() is the finished sentence the user reads.
class CloudflareError final : public Error {
public:
    enum class Kind {
        signInFailed, ///< payload: message
        signInCancelled,
        signInExpired,
        r2Off,
        refused,            ///< payload: message
        service,            ///< payload: status and message
        network,            ///< payload: message
        unreadableResponse, ///< payload: a noun phrase naming what couldn't be read
        permissionMissing,
        keyRefused, ///< payload: message
        blocked,    ///< payload: a complete sentence
    };

    static CloudflareError signInFailed(std::string message) { return {Kind::signInFailed, std::move(message)}; }
    static CloudflareError signInCancelled() { return {Kind::signInCancelled, {}}; }
    static CloudflareError signInExpired() { return {Kind::signInExpired, {}}; }
    static CloudflareError r2Off() { return {Kind::r2Off, {}}; }
    static CloudflareError refused(std::string message) { return {Kind::refused, std::move(message)}; }
    static CloudflareError service(int status, std::string message) {
        return {Kind::service, std::move(message), status};
    }
    static CloudflareError network(std::string message) { return {Kind::network, std::move(message)}; }
    static CloudflareError unreadableResponse(std::string what) { return {Kind::unreadableResponse, std::move(what)}; }
    static CloudflareError permissionMissing() { return {Kind::permissionMissing, {}}; }
    static CloudflareError keyRefused(std::string message) { return {Kind::keyRefused, std::move(message)}; }
    static CloudflareError blocked(std::string sentence) { return {Kind::blocked, std::move(sentence)}; }
    /// A host that has no zone in the account.
    static CloudflareError notInAccount(const std::string& host) {
        return blocked(host + " isn't in this Cloudflare account yet. Add its domain to Cloudflare, then click Try "
                              "Again.");
    }

    Kind kind() const { return kind_; }
    /// The text payload (message, noun phrase or sentence); empty for cases without one.
    const std::string& payload() const { return payload_; }
    /// The status of `service`; 0 otherwise.
    int status() const { return status_; }

    friend bool operator==(const CloudflareError& a, const CloudflareError& b) {
        return a.kind_ == b.kind_ && a.payload_ == b.payload_ && a.status_ == b.status_;
    }

private:
    CloudflareError(Kind kind, std::string payload, int status = 0);

    Kind kind_;
    std::string payload_;
    int status_;
};

} // namespace qm
