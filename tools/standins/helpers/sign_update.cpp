// Stand-in for the update framework's sign_update: signs a whole file with an Ed25519 update key.
//   sign_update [--account NAME] [-p] FILE     key from the keychain (see support/UpdateKeys.hpp)
//   sign_update -f KEYFILE [-p] FILE           key from a file holding the Base64 private key
// With -p only the Base64 signature is printed; otherwise the feed attributes with the file's length.
// Keychain failures print a text with "denied" in it, exit 1.

#include "Platform/Crypto/Base64.hpp"
#include "Platform/Files/Files.hpp"
#include "Platform/Keychain/SecretServiceKeychain.hpp"
#include "ReleaseCore/Records/Constants.hpp"
#include "support/UpdateKeys.hpp"

#include <filesystem>
#include <iostream>
#include <string>

namespace {

using namespace qm;
using namespace qm::standins;

int usage() {
    std::cerr << "Usage: sign_update [--account <name> | -f <private key file>] [-p] <file>\n";
    return 64;
}

int fail(const std::string& message) {
    std::cerr << message << "\n";
    return 1;
}

} // namespace

int main(int argc, char** argv) {
    std::string account = "ed25519";
    std::optional<std::string> keyFile;
    bool signatureOnly = false;
    std::optional<std::string> target;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--account") {
            if (++i >= argc)
                return usage();
            account = argv[i];
        } else if (arg == "-f" || arg == "--ed-key-file") {
            if (++i >= argc)
                return usage();
            keyFile = argv[i];
        } else if (arg == "-p") {
            signatureOnly = true;
        } else if (!arg.empty() && arg[0] == '-') {
            return usage();
        } else if (!target) {
            target = arg;
        } else {
            return usage();
        }
    }
    if (!target)
        return usage();

    try {
        std::optional<ed25519::Seed> seed;
        if (keyFile) {
            const auto text = files::readIfPresent(*keyFile);
            if (!text)
                return fail("Couldn't read the key file " + *keyFile + ".");
            seed = parsePrivateKey(*text);
            if (!seed)
                return fail(*keyFile + " holds no Ed25519 private key.");
        } else {
            SecretServiceKeychain keychain;
            std::optional<std::string> secret;
            try {
                secret = keychain.read(std::string(Constants::sparkleKeychainService), account);
            } catch (const KeychainError& e) {
                return fail(std::string("Access to the keychain was denied: ") + e.what());
            }
            if (!secret)
                return fail("No update key named \"" + account + "\" is in the keychain.");
            seed = parsePrivateKey(*secret);
            if (!seed)
                return fail("The update key \"" + account + "\" in the keychain is damaged.");
        }
        std::error_code ec;
        // A folder would read as no bytes at all and get the signature of an empty file.
        const auto bytes = std::filesystem::is_directory(*target, ec) ? std::nullopt : files::readIfPresent(*target);
        if (!bytes)
            return fail("Couldn't read " + *target + ".");
        const auto signature = ed25519::sign(*bytes, *seed);
        const std::string text = base64::encode(Bytes(signature.begin(), signature.end()));
        if (signatureOnly)
            std::cout << text << "\n";
        else
            std::cout << "sparkle:edSignature=\"" << text << "\" length=\"" << bytes->size() << "\"\n";
        return 0;
    } catch (const std::exception& e) {
        return fail(e.what());
    }
}
