#pragma once

#include <string>

namespace qm {

/// An API token made for uploading into one bucket (an "upload key"). Never stored by this module.
class CloudflareKey final {
public:
    /// Registers the value with the Redactor first, so it never reaches a log line.
    CloudflareKey(std::string id, std::string value);

    /// The token's identifier; R2's access key identifier for it.
    const std::string& id() const { return id_; }
    const std::string& value() const { return value_; }

    /// The secret half of the S3 key pair R2 accepts for this token: the lower-case hexadecimal SHA-256 of the
    /// value (64 characters). Registered with the Redactor before it is returned.
    std::string secretAccessKey() const;

    friend bool operator==(const CloudflareKey&, const CloudflareKey&) = default;

private:
    std::string id_;
    std::string value_;
};

} // namespace qm
