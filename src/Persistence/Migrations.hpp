#pragma once

#include "Platform/Json/Json.hpp"
#include "ReleaseCore/Records/Constants.hpp"

#include <cstdint>
#include <functional>
#include <map>
#include <string>

namespace qm::Migrations {

/// The schema version every stored record is written with.
inline constexpr std::int64_t currentSchemaVersion = Constants::schemaVersion;

/// Upgrades a decoded record from the schema version it is keyed by to the next one, in place.
using Step = std::function<void(json::Json&)>;

/// The upgrade steps, by the schema version they upgrade from. Empty: no older schema exists yet.
/// Replaceable (tests put steps in); not guarded, so change it only while no store runs.
std::map<std::int64_t, Step>& steps();

/// The schema check every stored file passes before it is decoded. Text that is not a JSON object with an
/// integer "schemaVersion" passes unchanged (the decoder reports any damage). A version above the current one
/// throws PersistenceError::newerSchema naming `file`; a version below it runs the steps from that version
/// up and returns the object as compact JSON with the current version. The file on disk is not rewritten.
std::string migrate(const std::string& bytes, const std::string& file);

/// The same check on a record already parsed, upgraded in place, so a record is parsed only once on loading.
/// A value that is not an object with an integer "schemaVersion" is left as it is.
void migrateValue(json::Json& value, const std::string& file);

} // namespace qm::Migrations
