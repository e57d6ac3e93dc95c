#pragma once

#include <string>

namespace qm {

/// An R2 access key pair. The secret is never logged: whoever reads it registers it with the Redactor.
struct R2Credentials {
    std::string accessKeyID;
    std::string secretAccessKey;

    friend bool operator==(const R2Credentials&, const R2Credentials&) = default;
};

} // namespace qm
