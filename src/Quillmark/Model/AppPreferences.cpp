/*
 * Maps typed preferences onto string-keyed entries of one `Defaults` store. Getters look the key
 * up and supply the fallback themselves, while setters all pass through `store()`, which either
 * writes a value or removes the key. The objects hold nothing but a pointer to that store, so
 * separate instances over the same `Defaults` see each other's writes.
 */
#include "Quillmark/Model/AppPreferences.hpp"

namespace qm {

// `T` is deduced from the optional itself, so a setter holding a plain value has to wrap it first:
// a bare `bool` would not match this parameter.
template <class T> void AppPreferences::store(std::string_view key, const std::optional<T>& value) {
    if (value)
        defaults_->set(DefaultsKey<T>{key, *value}, *value);
    else
        defaults_->remove(key);
}

std::optional<Timestamp> AppPreferences::certificateSnoozedUntil() const {
    return defaults_->find<Timestamp>(certificateSnoozedUntilKey);
}

void AppPreferences::setCertificateSnoozedUntil(std::optional<Timestamp> date) {
    store(certificateSnoozedUntilKey, date);
}

std::optional<Timestamp> AppPreferences::notaryAddedAt() const {
    return defaults_->find<Timestamp>(notaryAddedAtKey);
}

std::optional<std::string> AppPreferences::notaryProfile() const {
    return defaults_->find<std::string>(notaryProfileKey);
}

std::function<std::optional<std::string>()> AppPreferences::notaryProfileReader() const {
    // Captures the `Defaults` pointer rather than `this`, so the reader may outlive this object,
    // though not the `Defaults`.
    return [defaults = defaults_] { return AppPreferences(*defaults).notaryProfile(); };
}

SimulatedNotaryService::Scenario AppPreferences::simulationScenario() const {
    return SimulatedNotaryService::scenarioFromSetting(defaults_->find<std::string>(simulationScenarioKey));
}

bool AppPreferences::notifyWhenReady() const {
    return defaults_->find<bool>(notifyWhenReadyKey).value_or(true);
}

void AppPreferences::setNotifyWhenReady(bool notify) {
    store(notifyWhenReadyKey, std::optional<bool>(notify));
}

ArchiveFormat AppPreferences::defaultArchiveFormat() const {
    // Compared exactly: "DMG" is not "dmg".
    return defaults_->find<std::string>(defaultFormatKey) == "dmg" ? ArchiveFormat::dmg : ArchiveFormat::zip;
}

void AppPreferences::setDefaultArchiveFormat(ArchiveFormat format) {
    // Must write the exact lowercase spelling that `defaultArchiveFormat()` compares with; any
    // other spelling of "dmg" would read back as zip.
    store(defaultFormatKey, std::optional<std::string>(format == ArchiveFormat::dmg ? "dmg" : "zip"));
}

std::optional<std::filesystem::path> AppPreferences::releasesRoot() const {
    auto text = defaults_->find<std::string>(releasesRootKey);
    // An empty text counts as no choice; otherwise callers would get an empty path as the chosen
    // folder.
    if (!text || text->empty())
        return std::nullopt;
    return std::filesystem::path(*text);
}

void AppPreferences::setReleasesRoot(const std::optional<std::filesystem::path>& folder) {
    // None removes the key. An empty path is stored as an empty text, which `releasesRoot()` also
    // reads back as none.
    store(releasesRootKey, folder ? std::optional<std::string>(folder->string()) : std::nullopt);
}

bool AppPreferences::automaticallyChecksForUpdates() const {
    return defaults_->find<bool>(automaticUpdateChecksKey).value_or(false);
}

void AppPreferences::setAutomaticallyChecksForUpdates(bool checks) {
    store(automaticUpdateChecksKey, std::optional<bool>(checks));
}

std::optional<Timestamp> AppPreferences::lastUpdateCheck() const {
    return defaults_->find<Timestamp>(lastUpdateCheckKey);
}

void AppPreferences::setLastUpdateCheck(Timestamp date) {
    store(lastUpdateCheckKey, std::optional<Timestamp>(date));
}

} // namespace qm
