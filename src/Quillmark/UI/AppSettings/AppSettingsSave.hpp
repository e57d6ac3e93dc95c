#pragma once

#include "Platform/Time/Timestamp.hpp"
#include "Quillmark/Model/AppModel.hpp"
#include "Quillmark/UI/AppSettings/AppSettingsDrafts.hpp"

#include <functional>
#include <optional>
#include <string>
#include <variant>
#include <vector>

// What Save does before anything is stored: the drafts checked in a fixed order, the first failure one sentence,
// and on success the edited project with the secrets the user typed.
namespace qm::appsettings {

/// What a save reads besides the drafts.
struct SaveFacts {
    std::optional<Project> stored; ///< the project as the model holds it now
    bool simulateApple = false;
    std::vector<SigningIdentity> identities; ///< the Developer ID identities the model last found
    Timestamp now{};
    /// Whether the keychain holds an R2 secret for an access key ID, an FTP password for a login key.
    std::function<bool(const std::string&)> r2SecretStored;
    std::function<bool(const std::string&)> ftpPasswordStored;
};

/// What goes to the model: the edited project and the secrets typed in this sheet (none means the stored one).
struct SaveRequest {
    Project edited;
    Project base; ///< the project as it was read for the save
    std::optional<AppModel::NewR2Secret> r2Secret;
    std::optional<AppModel::NewFTPPassword> ftpPassword;
};

/// Why the drafts can't be saved; `showsUpload` for the upload settings' sentences, which switch to that tab.
struct SaveRefusal {
    std::string message;
    bool showsUpload = false;
    bool operator==(const SaveRefusal&) const = default;
};

/// Nothing to save (the project is gone), the request, or the first refusal. Reads only; stores nothing.
std::variant<std::monostate, SaveRequest, SaveRefusal> prepareSave(const AppSettingsDrafts& drafts,
                                                                   const SaveFacts& facts);

/// The certificates the Signing tab offers and a save chooses from: while Apple is simulated, the one simulated
/// identity expiring a year from `now`; otherwise the identities found.
std::vector<SigningIdentity> signingCandidates(bool simulateApple, const std::vector<SigningIdentity>& identities,
                                               Timestamp now);

} // namespace qm::appsettings
