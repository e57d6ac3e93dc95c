#pragma once

#include "Notarization/SimulatedNotaryService.hpp"
#include "Platform/Defaults/Defaults.hpp"
#include "Platform/Time/Timestamp.hpp"
#include "ReleaseCore/Records/ArchiveFormat.hpp"

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace qm {

/// The app-wide preferences kept in the user's settings under `QM…` keys. Every reader applies its key's default
/// when the key is missing or holds a value of another type, so a damaged value never fails; writing none removes
/// the key. Nothing is cached: each call reads the settings again. Safe from any thread.
class AppPreferences final {
public:
    static constexpr std::string_view certificateSnoozedUntilKey = "QMCertificateSnoozedUntil";
    static constexpr std::string_view notaryAddedAtKey = "QMNotaryAddedAt";
    static constexpr std::string_view notaryProfileKey = "QMNotaryProfile";
    static constexpr std::string_view simulationScenarioKey = "QMSimulationScenario";
    static constexpr std::string_view notifyWhenReadyKey = "QMNotifyWhenReady";
    static constexpr std::string_view defaultFormatKey = "QMDefaultFormat";
    static constexpr std::string_view releasesRootKey = "QMReleasesRoot";
    static constexpr std::string_view automaticUpdateChecksKey = "QMAutomaticallyChecksForUpdates";
    static constexpr std::string_view lastUpdateCheckKey = "QMLastUpdateCheck";

    /// `defaults` must outlive the preferences.
    explicit AppPreferences(Defaults& defaults) : defaults_(&defaults) {}

    /// While the current time is before this date, the expiring-certificate problem is not shown.
    std::optional<Timestamp> certificateSnoozedUntil() const;
    /// Throws FileError when the settings can't be written.
    void setCertificateSnoozedUntil(std::optional<Timestamp> date);

    /// When the notary key was added.
    std::optional<Timestamp> notaryAddedAt() const;

    /// The notarization profile releases use when a project names none.
    std::optional<std::string> notaryProfile() const;
    /// A reader of notaryProfile() that reads the setting again at every call, for the pipeline's configuration:
    /// a profile set later is seen without a restart.
    std::function<std::optional<std::string>()> notaryProfileReader() const;

    /// The simulated notary's scenario; anything but one of its exact names is `accept`.
    SimulatedNotaryService::Scenario simulationScenario() const;

    /// Whether the app posts notifications about releases; true unless a truth value says otherwise.
    bool notifyWhenReady() const;
    void setNotifyWhenReady(bool notify);

    /// The archive format of a newly connected app: dmg exactly when the setting is "dmg", else zip.
    ArchiveFormat defaultArchiveFormat() const;
    void setDefaultArchiveFormat(ArchiveFormat format);

    /// Where release files go, as chosen; none means the environment's default folder. Read once at launch, so
    /// a change takes effect when Quillmark is opened again.
    std::optional<std::filesystem::path> releasesRoot() const;
    void setReleasesRoot(const std::optional<std::filesystem::path>& folder);

    /// Whether Quillmark looks for a new version of itself on its own; off unless the user turned it on.
    bool automaticallyChecksForUpdates() const;
    void setAutomaticallyChecksForUpdates(bool checks);

    /// When Quillmark last looked for a new version of itself.
    std::optional<Timestamp> lastUpdateCheck() const;
    void setLastUpdateCheck(Timestamp date);

private:
    template <class T> void store(std::string_view key, const std::optional<T>& value);

    Defaults* defaults_;
};

} // namespace qm
