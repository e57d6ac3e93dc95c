#pragma once

#include "Platform/Core/Error.hpp"

#include <string>

namespace qm {

/// A request that got no complete answer: no connection, an idle time-out, a TLS failure, a refused address.
/// what() is the transfer library's description of what went wrong.
class HTTPTransportError final : public Error {
public:
    enum class Kind { connection, timedOut, tls, refusedAddress, other };

    HTTPTransportError(Kind kind, std::string message) : Error(std::move(message)), kind_(kind) {}
    Kind kind() const { return kind_; }

private:
    Kind kind_;
};

} // namespace qm
