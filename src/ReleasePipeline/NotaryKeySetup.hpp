#pragma once

#include "Notarization/NotaryService.hpp"
#include "Platform/Core/Error.hpp"

#include <filesystem>
#include <memory>
#include <stop_token>
#include <string>

namespace qm {

/// Turns an App Store Connect API key (its .p8 file, Key ID and Issuer ID) into a notarytool keychain profile
/// that Apple has accepted. The key file is never changed and never kept: a private copy exists only while the
/// profile is stored and checked.
class NotaryKeySetup final {
public:
    /// The one failure of addKey; what() is the user's sentence.
    class Failure final : public Error {
    public:
        enum class Kind { rejected, notAKey, notAPrivateKey, tooLarge, unreadable, badKeyID, badIssuer };
        static Failure rejected(const std::string& text);
        /// A file that holds no key and isn't named as one.
        static Failure notAKey();
        /// A file named as a key (".p8") that holds no private key.
        static Failure notAPrivateKey();
        /// A file larger than any key file.
        static Failure tooLarge();
        /// A key file that can't be opened or read; `reason` is the system's.
        static Failure unreadable(const std::string& reason);
        static Failure badKeyID();
        static Failure badIssuer();
        Kind kind() const { return kind_; }

    private:
        Failure(Kind kind, std::string sentence) : Error(std::move(sentence)), kind_(kind) {}
        Kind kind_;
    };

    /// `cachesFolder` is the app's per-user caches folder, which holds the short-lived private copy.
    NotaryKeySetup(std::shared_ptr<NotaryService> notary, std::filesystem::path cachesFolder)
        : notary_(std::move(notary)), cachesFolder_(std::move(cachesFolder)) {}

    /// Checks the inputs, stores the key as the profile "Quillmark-<KEY ID>", proves it with Apple and returns the
    /// profile's name. Throws Failure only.
    std::string addKey(const std::filesystem::path& keyFile, const std::string& keyID, const std::string& issuerID,
                       std::stop_token stop = {}) const;

private:
    std::shared_ptr<NotaryService> notary_;
    std::filesystem::path cachesFolder_;
};

} // namespace qm
