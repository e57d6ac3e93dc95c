#include "Persistence/Migrations.hpp"

#include "Persistence/PersistenceError.hpp"

#include <limits>

namespace qm::Migrations {

std::map<std::int64_t, Step>& steps() {
    static std::map<std::int64_t, Step> table;
    return table;
}

namespace {

/// Whether the value needed upgrading (and was upgraded).
bool upgrade(json::Json& value, const std::string& file) {
    if (!value.is_object())
        return false;
    auto found = value.find("schemaVersion");
    if (found == value.end() || !found->is_number_integer())
        return false;

    std::int64_t version = 0;
    if (found->is_number_unsigned()) {
        const auto raw = found->get<std::uint64_t>();
        version = raw > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())
                      ? std::numeric_limits<std::int64_t>::max()
                      : static_cast<std::int64_t>(raw);
    } else {
        version = found->get<std::int64_t>();
    }
    if (version > currentSchemaVersion)
        throw PersistenceError::newerSchema(file, version);
    if (version == currentSchemaVersion)
        return false;

    // Only the steps that exist between the found version and the current one run; walking every number
    // from a hostile version such as -9223372036854775808 would never end.
    auto& table = steps();
    for (auto it = table.lower_bound(version); it != table.end() && it->first < currentSchemaVersion; ++it)
        if (it->second)
            it->second(value);
    value["schemaVersion"] = currentSchemaVersion;
    return true;
}

} // namespace

std::string migrate(const std::string& bytes, const std::string& file) {
    json::Json value;
    try {
        value = json::parse(bytes);
    } catch (const std::exception&) {
        return bytes;
    }
    return upgrade(value, file) ? json::compact(value) : bytes;
}

void migrateValue(json::Json& value, const std::string& file) {
    upgrade(value, file);
}

} // namespace qm::Migrations
