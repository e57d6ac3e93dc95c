#pragma once

#include "Platform/Url/Url.hpp"

#include <chrono>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace qm {

/// One complete HTTP request as the caller built it; the transport sends it unchanged.
struct HTTPRequest {
    explicit HTTPRequest(Url url, std::string method = "GET") : url(std::move(url)), method(std::move(method)) {}

    Url url;
    std::string method;
    /// Header fields in the order they are sent; names keep the caller's case.
    std::vector<std::pair<std::string, std::string>> headerFields;
    /// How long the request may go without sending or receiving a byte (and the connect time-out).
    std::chrono::seconds timeout{60};

    /// The value of the first field with this name, compared without regard to ASCII case.
    std::optional<std::string> header(std::string_view name) const;
    /// Replaces every field of that name (any case) with one field, or adds it.
    void setHeader(std::string_view name, std::string value);
    void removeHeader(std::string_view name);

    friend bool operator==(const HTTPRequest&, const HTTPRequest&) = default;
};

} // namespace qm
