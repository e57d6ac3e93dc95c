#pragma once

#include "Platform/Core/Error.hpp"

namespace qm {

/// The HTTP reader's own failures; a transport failure is thrown as the transport's error instead.
class HTTPFetchError final : public Error {
public:
    enum class Kind { tooLarge, notHTTP };

    explicit HTTPFetchError(Kind kind);
    Kind kind() const { return kind_; }

    friend bool operator==(const HTTPFetchError& a, const HTTPFetchError& b) { return a.kind_ == b.kind_; }

private:
    Kind kind_;
};

} // namespace qm
