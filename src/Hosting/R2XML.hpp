#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qm {

/// An S3 XML answer (a listing, an error document, a multipart answer) read into a flat list of element paths
/// and their own trimmed texts. Reads bytes from outside: entities are never fetched and CDATA text is ignored.
class R2XML final {
public:
    struct Value {
        std::vector<std::string> path; ///< element names from the root down, prefixes as written
        std::string text;

        friend bool operator==(const Value&, const Value&) = default;
    };

    /// None when the bytes aren't well-formed XML.
    static std::optional<R2XML> parse(std::string_view bytes);

    /// One value per element with text of its own, in the order the elements closed.
    const std::vector<Value>& values() const { return values_; }
    /// The texts of every element named `name`, in document order.
    std::vector<std::string> texts(std::string_view name) const;
    /// The leaves named in `fields` that sit directly inside `element`, one map per `element` occurrence.
    std::vector<std::map<std::string, std::string>> records(std::string_view element,
                                                            const std::vector<std::string>& fields) const;

private:
    R2XML() = default;
    friend struct R2XMLCollector;
    std::vector<Value> values_;
};

} // namespace qm
