#pragma once

// What the App Settings tests share: a stored app that was never released, and drafts loaded from it.
#include "Quillmark/Model/ModelHarness.hpp"
#include "Quillmark/UI/AppSettings/AppSettingsDrafts.hpp"
#include "Quillmark/UI/AppSettings/AppSettingsSave.hpp"

#include <set>
#include <string>

namespace qm::testing {

inline constexpr const char* sampleAccountID = "0123456789abcdef0123456789abcdef";
inline constexpr const char* sampleKeyID = "fedcba9876543210fedcba9876543210";

/// A connected app that was never released, uploading by hand to https://updates.example.com/notes/.
inline Project storedApp() {
    Project project = Project::make(Uuid::random(), "Notes", "/work/Notes/Notes.xcodeproj", ContainerKind::project,
                                    "Notes", "Release", "Notes", "com.example.notes", std::string("ABCDE12345"),
                                    SigningSetup{}, ArchiveFormat::zip, Readiness::ready(), Timestamp{});
    project.uploadFolder = "https://updates.example.com/notes/";
    return project;
}

inline SigningIdentity identity(const std::string& holder, char digit) {
    return SigningIdentity{"Developer ID Application: " + holder + " (ABCDE12345)", std::string(40, digit),
                           "ABCDE12345", std::nullopt};
}

inline AppSettingsDrafts loadedDrafts(const Project& project, const std::vector<SigningIdentity>& identities = {}) {
    AppSettingsDrafts drafts;
    appsettings::load(drafts, project, identities, {});
    return drafts;
}

/// What a save reads besides the drafts: the stored app, Apple live, and the keychain holding what `stored` names.
struct SaveWorld {
    Project stored = storedApp();
    bool simulateApple = false;
    std::vector<SigningIdentity> identities;
    std::set<std::string> storedSecrets; ///< R2 key IDs and FTP login keys with a secret in the keychain

    appsettings::SaveFacts facts() const {
        appsettings::SaveFacts facts;
        facts.stored = stored;
        facts.simulateApple = simulateApple;
        facts.identities = identities;
        facts.now = Timestamp{};
        facts.r2SecretStored = [secrets = storedSecrets](const std::string& key) { return secrets.contains(key); };
        facts.ftpPasswordStored = [secrets = storedSecrets](const std::string& key) { return secrets.contains(key); };
        return facts;
    }
};

} // namespace qm::testing
