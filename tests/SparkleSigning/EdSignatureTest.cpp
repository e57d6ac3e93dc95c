/*
 * Checks signature verification, key fingerprints and the handling of key texts against published
 * Ed25519 vectors. The vectors are kept in hex and pass through b64hex, because the functions
 * under test take base64 text. Messages are written to files in the fixture's temporary folder,
 * since verify reads the archive by path. The refusal cases start from a combination that is shown
 * to verify, so a refusal can be put down to the one input that was changed.
 */
#include "SparkleSigning/EdSignature.hpp"
#include "SparkleSigning/SparkleTools.hpp"

#include "Platform/Crypto/Base64.hpp"
#include "Platform/Crypto/Hex.hpp"
#include "Platform/Files/Files.hpp"
#include "TestSupport.hpp"

#include <gtest/gtest.h>

namespace qm {
namespace {

using testing_support::quoted;
using testing_support::shell;

// The decoded result is dereferenced unchecked, so hexText must be valid hex.
std::string b64hex(const std::string& hexText) {
    return base64::encode(*hex::decode(hexText));
}

// RFC 8032 section 7.1, tests 1 to 3.
struct Vector {
    // The fields hold hex digits, two per byte: 64 for a secret or public key, 128 for a
    // signature. The message may be empty.
    const char* secret;
    const char* publicKey;
    const char* message;
    const char* signature;
};
// Tests pick entries by position: [0] must stay the one with the empty message and [2] the one
// whose message is the two bytes af 82.
const Vector vectors[] = {
    {"9d61b19deffd5a60ba844af492ec2cc44449c5697b326919703bac031cae7f60",
     "d75a980182b10ab7d54bfed3c964073a0ee172f3daa62325af021a68f707511a", "",
     "e5564300c360ac729086e2cc806e828a84877f1eb8e5d974d873e065224901555fb8821590a33bacc61e39701cf9b46bd25bf5f0595bbe246"
     "5"
     "5141438e7a100b"},
    {"4ccd089b28ff96da9db6c346ec114e0f5b8a319f35aba624da8cf6ed4fb8a6fb",
     "3d4017c3e843895a92b70aa74d1b7ebc9c982ccf2ec4968cc0cd55f12af4660c", "72",
     "92a009a9f0d4cab8720e820b5f642540a2b27b5416503f8fb3762223ebdb69da085ac1e43e15996e458f3613d0f11d8c387b2eaeb4302aee"
     "b00d291612bb0c00"},
    {"c5aa8df43f9f837bedb7442f31dcb7b166d38535076f094b85ce3a2e0b4458f7",
     "fc51cd8e6218a1a38da47ed00230f0580816ed13ba3303ac5deb911548908025", "af82",
     "6291d657deec24024827e69c3abe01a30ce548a284743a445e3680d7db5ac3ac18ff9b538d16f290ae67f760984dc6594a7c15e9716ed28d"
     "c027beceea1ec40a"},
};

class EdSignatureTest : public testing::Test {
protected:
    // Returns the path so that a file can be created inside a case table; writing the same name
    // again replaces the content.
    std::filesystem::path write(const std::string& name, const std::string& bytes) {
        files::writeAtomically(folder.path() / name, bytes);
        return folder.path() / name;
    }
    TemporaryFolder folder;
};

TEST_F(EdSignatureTest, RfcVectorsVerifyAndDeriveTheirPublicKeys) {
    for (const auto& v : vectors) {
        // The file gets the decoded bytes, not the digits: "72" becomes the single byte 0x72.
        const auto message = hex::decode(v.message);
        const auto archive = write("m.bin", std::string(message->begin(), message->end()));
        EXPECT_TRUE(EdSignature::verify(b64hex(v.signature), b64hex(v.publicKey), archive)) << v.message;
        EXPECT_EQ(SparkleTools::publicKey(b64hex(v.secret)), b64hex(v.publicKey));
    }
}

TEST_F(EdSignatureTest, RefusesAnythingButTheExactSignatureOverTheWholeFile) {
    const auto& v = vectors[2];
    const auto archive = write("m.bin", "\xaf\x82");
    const std::string signature = b64hex(v.signature);
    const std::string key = b64hex(v.publicKey);
    struct Case {
        const char* name;
        std::string signature;
        std::string key;
        std::filesystem::path archive;
    };
    // The files are written while the table is built, so they exist before the loop. The longer
    // file needs its explicit length of 3: without it the string would end at the zero byte and
    // equal the unchanged two bytes.
    const Case cases[] = {
        {"trailing newline", signature + "\n", key, archive},
        {"surrounding spaces", " " + signature + " ", key, archive},
        {"key with newline", signature, key + "\n", archive},
        {"one byte changed", signature, key, write("changed.bin", "\xaf\x83")},
        {"one byte more", signature, key, write("longer.bin", std::string("\xaf\x82\x00", 3))},
        {"another archive's signature", b64hex(vectors[1].signature), key, archive},
        {"missing archive", signature, key, folder.path() / "missing.bin"},
        {"31-byte key", signature, base64::encode(Bytes(31, 1)), archive},
        {"33-byte key", signature, base64::encode(Bytes(33, 1)), archive},
        {"not base64", "!!!", key, archive},
    };
    // The unchanged inputs must pass, or the refusals below would prove nothing.
    EXPECT_TRUE(EdSignature::verify(signature, key, archive));
    for (const auto& c : cases)
        EXPECT_FALSE(EdSignature::verify(c.signature, c.key, c.archive)) << c.name;

    // A folder is no archive, even for the signature of empty content.
    const std::string emptySignature = b64hex(vectors[0].signature);
    const std::string emptyKey = b64hex(vectors[0].publicKey);
    // An empty file does verify with this pair, so the folder's refusal can't be blamed on the
    // signature or key.
    EXPECT_TRUE(EdSignature::verify(emptySignature, emptyKey, write("empty.bin", "")));
    EXPECT_FALSE(EdSignature::verify(emptySignature, emptyKey, folder.path()));
}

TEST_F(EdSignatureTest, FingerprintsMatchBase64DecodeAndSha256sum) {
    // The 31- and 33-byte entries show that a fingerprint is made for any of these lengths,
    // although isPublicKey refuses both.
    for (const std::string& key :
         {b64hex(vectors[0].publicKey), base64::encode(Bytes(31, 7)), base64::encode(Bytes(33, 9))}) {
        // printf %s adds no newline to the key text. sha256sum prints the digest followed by a
        // file name, so the first 64 characters are kept.
        const std::string expected = shell("printf %s " + quoted(key) + " | base64 -d | sha256sum").substr(0, 64);
        const std::string fingerprint = EdSignature::fingerprint(key);
        EXPECT_EQ(fingerprint, expected);
        EXPECT_EQ(fingerprint.size(), 64u);
        EXPECT_EQ(fingerprint.find_first_not_of("0123456789abcdef"), std::string::npos);
    }
    EXPECT_EQ(EdSignature::fingerprint("not base64!"), "");
    // A trailing newline isn't trimmed: the text counts as invalid and gives the empty string.
    EXPECT_EQ(EdSignature::fingerprint(b64hex(vectors[0].publicKey) + "\n"), "");
}

TEST_F(EdSignatureTest, PublicKeyTexts) {
    EXPECT_TRUE(EdSignature::isPublicKey(b64hex(vectors[0].publicKey)));
    EXPECT_FALSE(EdSignature::isPublicKey(base64::encode(Bytes(31, 1))));
    EXPECT_FALSE(EdSignature::isPublicKey(base64::encode(Bytes(33, 1))));
    EXPECT_FALSE(EdSignature::isPublicKey(b64hex(vectors[0].publicKey) + " "));
}

TEST(SparkleTools, DerivesPublicKeysFromPrivateKeyTexts) {
    const std::string seed = b64hex(vectors[0].secret);
    const std::string expected = b64hex(vectors[0].publicKey);
    // Builds the 96-byte form: 64 filler bytes, then a 32-byte public key. The key expected from
    // it is those last 32 bytes, so the filler needn't match them.
    const Bytes form96 = [&] {
        Bytes b(64, 0x11);
        const auto pub = hex::decode(vectors[1].publicKey);
        b.insert(b.end(), pub->begin(), pub->end());
        return b;
    }();
    // Whitespace around a private key text is tolerated, unlike in EdSignature's texts, but a line
    // break after its 20th character is not. 64 bytes without the public part give no key.
    const std::pair<std::string, std::optional<std::string>> cases[] = {
        {seed, expected},
        {"  " + seed + "\n", expected},
        {seed.substr(0, 20) + "\n" + seed.substr(20), std::nullopt},
        {base64::encode(Bytes(64, 3)), std::nullopt},
        {base64::encode(form96), b64hex(vectors[1].publicKey)},
        {"garbage", std::nullopt},
    };
    for (const auto& [text, key] : cases)
        EXPECT_EQ(SparkleTools::publicKey(text), key) << text;
    EXPECT_EQ(SparkleTools::inBundle("/Applications/Quillmark.app"),
              (SparkleTools{"/Applications/Quillmark.app/Contents/Helpers/generate_keys",
                            "/Applications/Quillmark.app/Contents/Helpers/sign_update"}));
}

} // namespace
} // namespace qm
