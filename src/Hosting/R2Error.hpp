#pragma once

#include "Platform/Core/Error.hpp"

#include <string>

namespace qm {

/// Every failure of an R2 bucket and its credentials; what() is the user's sentence.
class R2Error final : public Error {
public:
    enum class Kind {
        accessKeyMissing,   ///< detail: the key ID
        settingsInvalid,    ///< the account ID or bucket name fails its check
        accessDenied,       ///< detail: the message
        noSuchBucket,       ///< detail: the bucket name
        service,            ///< status, code, detail: the message
        network,            ///< detail: the transport's description
        unreadableResponse, ///< detail: what couldn't be read
        objectDiffers,      ///< detail: the object key
        fileChanged,        ///< detail: the file name
        outsideBucket,      ///< detail: the address
    };

    static R2Error accessKeyMissing(std::string keyID);
    static R2Error settingsInvalid();
    static R2Error accessDenied(std::string message);
    static R2Error noSuchBucket(std::string bucket);
    static R2Error service(int status, std::string code, std::string message);
    static R2Error network(std::string detail);
    static R2Error unreadableResponse(std::string what);
    static R2Error objectDiffers(std::string key);
    static R2Error fileChanged(std::string filename);
    static R2Error outsideBucket(std::string address);

    Kind kind() const { return kind_; }
    /// The case's text payload (the message for service).
    const std::string& detail() const { return detail_; }
    /// service only.
    int status() const { return status_; }
    const std::string& code() const { return code_; }

    friend bool operator==(const R2Error& a, const R2Error& b) {
        return a.kind_ == b.kind_ && a.detail_ == b.detail_ && a.status_ == b.status_ && a.code_ == b.code_;
    }

private:
    R2Error(Kind kind, std::string sentence, std::string detail, int status = 0, std::string code = {});

    Kind kind_;
    std::string detail_;
    int status_ = 0;
    std::string code_;
};

} // namespace qm
