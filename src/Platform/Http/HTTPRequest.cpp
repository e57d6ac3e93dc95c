/*
 * Looks up and edits header fields in a plain ordered list, ignoring ASCII case in names.
 */
#include "Platform/Http/HTTPRequest.hpp"

#include "Platform/Http/HTTPResponse.hpp"

#include <algorithm>

namespace qm {

std::optional<std::string> HTTPRequest::header(std::string_view name) const {
    for (const auto& [field, value] : headerFields) {
        if (http::equalsIgnoringAsciiCase(field, name)) {
            return value;
        }
    }
    return std::nullopt;
}

void HTTPRequest::setHeader(std::string_view name, std::string value) {
    // Dropping every match first leaves no duplicates. The new field goes to the end, so a
    // replaced one loses its place in the sending order.
    removeHeader(name);
    headerFields.emplace_back(std::string(name), std::move(value));
}

void HTTPRequest::removeHeader(std::string_view name) {
    std::erase_if(headerFields, [&](const auto& field) { return http::equalsIgnoringAsciiCase(field.first, name); });
}

} // namespace qm
