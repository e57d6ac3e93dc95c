#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace qm {

/// The notary key sheet's own state; every opening starts from these initial values.
struct NotaryKeyState {
    std::optional<std::filesystem::path> keyFile; ///< the chosen or dropped .p8
    /// Whether the chosen file holds a key, once its check has read it; none while it is read.
    std::optional<bool> keyFileHoldsKey;
    std::string keyID;                ///< as typed
    std::string keyIDFromFile;        ///< the Key ID the chosen file's name filled in
    std::string issuerID;             ///< as typed
    bool working = false;             ///< the key is being checked
    std::optional<std::string> error; ///< why the last check failed
    bool targeted = false;            ///< a drag hovers over the drop zone

    bool operator==(const NotaryKeyState&) const = default;
};

namespace notaryKey {

/// Takes a key file: keeps it, unchecked, and drops what the previous file set (the Key ID its name filled in,
/// unless it was edited since, and the error). While the Key ID is then empty, fills it from a name of the form
/// "AuthKey_<ID>.p8". A typed Key ID and the Issuer ID stay as they are.
void useKeyFile(NotaryKeyState& state, const std::filesystem::path& file);
/// Takes the outcome of reading a key file: why it holds no key, or none when it holds one. An outcome for a file
/// that is no longer the chosen one changes nothing.
void takeKeyFileCheck(NotaryKeyState& state, const std::filesystem::path& file,
                      const std::optional<std::string>& problem);
/// Takes the first dropped file whose extension is "p8" in any case; false, changing nothing, when none is.
bool acceptDrop(NotaryKeyState& state, const std::vector<std::filesystem::path>& dropped);
/// "Add Key" needs a file, both texts as typed (spaces count) and no check working.
bool canAddKey(const NotaryKeyState& state);

/// Whether the file lies inside the folder, compared on whole path components ("~/Downloads-old/k.p8" is not
/// inside "~/Downloads"); false without a folder.
bool isInside(const std::filesystem::path& file, const std::optional<std::filesystem::path>& folder);

/// The trash question's informative text for a key file.
std::string trashQuestion(const std::filesystem::path& keyFile);

inline constexpr const char* title = "Set up Apple notarization";
inline constexpr const char* introduction =
    "Quillmark uses an App Store Connect API key to send your app to Apple. You add it once; it's stored in your "
    "Keychain as a notarytool profile.";
inline constexpr const char* simulatedNote =
    "Apple is simulated: the key is checked for shape and kept in a file, never sent anywhere.";
inline constexpr const char* dropPrompt = "Drop your AuthKey_\u2026.p8 file here";
inline constexpr const char* chooseFirst = "Choose Key File\u2026";
inline constexpr const char* chooseAnother = "Choose a Different File\u2026";
inline constexpr const char* keyIDPrompt = "2X9R4HXF34";
inline constexpr const char* issuerIDPrompt = "69a6de7e-\u2026";
inline constexpr const char* help = "In App Store Connect, open Users and Access \u2192 Integrations \u2192 App Store "
                                    "Connect API, create a key with the "
                                    "Developer role, and download it. The Issuer ID is at the top of that page.";
inline constexpr const char* checking = "Checking the key with Apple\u2026";
inline constexpr const char* panelMessage = "Choose the .p8 key you downloaded from App Store Connect.";
/// App Store Connect's API keys page.
inline constexpr const char* keysPage = "https://appstoreconnect.apple.com/access/integrations/api";
inline constexpr const char* trashTitle = "Move the downloaded key to the Trash?";

} // namespace notaryKey
} // namespace qm
