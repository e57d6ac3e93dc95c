// Stand-in for the update framework's generate_keys: makes, shows, exports and imports Ed25519 update keys kept
// in the Secret Service (see support/UpdateKeys.hpp).
//   generate_keys [--account NAME]            make a key unless one exists; show its public key
//   generate_keys [--account NAME] -p         print only the public key
//   generate_keys [--account NAME] -x FILE    write the private key (Base64 seed) to FILE, mode 0600
//   generate_keys [--account NAME] -f FILE    import the private key in FILE; an existing key is never replaced
// Keychain failures print a text with "denied" in it, exit 1.

#include "Platform/Files/Files.hpp"
#include "Platform/Keychain/SecretServiceKeychain.hpp"
#include "ReleaseCore/Records/Constants.hpp"
#include "support/UpdateKeys.hpp"

#include <iostream>
#include <string>

namespace {

using namespace qm;
using namespace qm::standins;

const std::string service(Constants::sparkleKeychainService);

struct Failure {
    int code;
    std::string message;
};

int usage() {
    std::cerr << "Usage: generate_keys [--account <name>] [-p | -x <file> | -f <file>]\n";
    return 64;
}

std::string label(const std::string& account) {
    return "EdDSA update signing key (" + account + ")";
}

std::optional<ed25519::Seed> storedSeed(Keychain& keychain, const std::string& account) {
    std::optional<std::string> secret;
    try {
        secret = keychain.read(service, account);
    } catch (const KeychainError& e) {
        throw Failure{1, std::string("Access to the keychain was denied: ") + e.what()};
    }
    if (!secret)
        return std::nullopt;
    auto seed = parsePrivateKey(*secret);
    if (!seed)
        throw Failure{1, "The update key \"" + account + "\" in the keychain is damaged."};
    return seed;
}

void store(Keychain& keychain, const std::string& account, const ed25519::Seed& seed) {
    try {
        keychain.save(service, account, label(account), encodeSeed(seed));
    } catch (const KeychainError& e) {
        throw Failure{1, std::string("Access to the keychain was denied: ") + e.what()};
    }
}

void showPublicKey(const ed25519::Seed& seed, const std::string& intro) {
    std::cout << intro << "\n\n    <key>SUPublicEDKey</key>\n    <string>"
              << encodePublicKey(ed25519::publicKeyFromSeed(seed)) << "</string>\n";
}

} // namespace

int main(int argc, char** argv) {
    std::string account = "ed25519";
    std::string mode;
    std::string file;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--account") {
            if (++i >= argc)
                return usage();
            account = argv[i];
        } else if (arg == "-p" && mode.empty()) {
            mode = arg;
        } else if ((arg == "-x" || arg == "-f") && mode.empty()) {
            if (++i >= argc)
                return usage();
            mode = arg;
            file = argv[i];
        } else {
            return usage();
        }
    }
    if (account.empty())
        return usage();

    try {
        SecretServiceKeychain keychain;
        if (mode == "-p") {
            const auto seed = storedSeed(keychain, account);
            if (!seed)
                throw Failure{1, "No update key named \"" + account + "\" is in the keychain."};
            std::cout << encodePublicKey(ed25519::publicKeyFromSeed(*seed)) << "\n";
            return 0;
        }
        if (mode == "-x") {
            const auto seed = storedSeed(keychain, account);
            if (!seed)
                throw Failure{1, "No update key named \"" + account + "\" is in the keychain."};
            // Mode 0600 from the first byte; the file appears whole or not at all.
            files::writeSecretAtomically(file, encodeSeed(*seed));
            std::cout << "Exported the private key of \"" << account << "\" to " << file << ".\n";
            return 0;
        }
        if (mode == "-f") {
            const auto text = files::readIfPresent(file);
            if (!text)
                throw Failure{1, "Couldn't read " + file + "."};
            const auto seed = parsePrivateKey(*text);
            if (!seed)
                throw Failure{1, file + " holds no Ed25519 private key."};
            if (storedSeed(keychain, account))
                throw Failure{1, "An update key named \"" + account + "\" already exists; it is never replaced."};
            store(keychain, account, *seed);
            std::cout << "Imported the private key into the keychain as \"" << account << "\".\n";
            return 0;
        }
        if (const auto seed = storedSeed(keychain, account)) {
            showPublicKey(*seed, "A key named \"" + account + "\" already exists. Its public key for Info.plist:");
            return 0;
        }
        const auto pair = ed25519::generate();
        store(keychain, account, pair.seed);
        showPublicKey(pair.seed, "Made a new update key and kept it in the keychain. Its public key for Info.plist:");
        return 0;
    } catch (const Failure& f) {
        std::cerr << f.message << "\n";
        return f.code;
    } catch (const std::exception& e) {
        std::cerr << e.what() << "\n";
        return 1;
    }
}
