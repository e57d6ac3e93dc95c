/*
 * Finds the one listed case name in a JSON object and returns it with its payload.
 */
#include "ReleaseCore/Records/KeyedCase.hpp"

#include <string>

namespace qm::json {

KeyedCase keyedCaseAmong(const Json& value, std::initializer_list<std::string_view> caseNames) {
    if (!value.is_object())
        typeMismatch("object", value);
    const Json* payload = nullptr;
    std::string_view found;
    int count = 0;
    for (auto name : caseNames) {
        auto it = value.find(std::string(name));
        if (it == value.end())
            continue;
        ++count;
        found = name;
        payload = &*it;
    }
    // With no match payload is still null, so this test must come before the dereference below.
    if (count != 1)
        throw JsonError("Invalid number of keys found, expected one.");
    if (!payload->is_object())
        typeMismatch("object", *payload);
    // payload points into value, which must outlive its use.
    return KeyedCase{std::string(found), payload};
}

} // namespace qm::json
