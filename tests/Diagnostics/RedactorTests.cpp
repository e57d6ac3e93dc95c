#include "Diagnostics/Redactor.hpp"
#include "TestSupport.hpp"

#include <gtest/gtest.h>

#include <thread>

using namespace qm;
using qm::testing::readFile;
using qm::testing::run;

namespace {

const std::string R(Redactor::placeholder);

struct PemCase {
    const char* name;
    const char* command; // writes key.pem into the current folder
};

class PrivateKeyBlocks : public ::testing::TestWithParam<PemCase> {};

TEST_P(PrivateKeyBlocks, AreReplacedFromBeginLineToEndLine) {
    TemporaryFolder folder;
    ASSERT_TRUE(run("cd '" + folder.path().string() + "' && " + GetParam().command + " >/dev/null 2>&1"));
    std::string pem = readFile(folder.path() / "key.pem");
    ASSERT_NE(pem.find("PRIVATE KEY-----"), std::string::npos) << pem;

    EXPECT_EQ(Redactor::redact("before\n" + pem + "after"), "before\n" + R + "\nafter");
    EXPECT_EQ(Redactor::redact(pem + "middle\n" + pem), R + "\nmiddle\n" + R + "\n");
}

INSTANTIATE_TEST_SUITE_P(
    Kinds, PrivateKeyBlocks,
    ::testing::Values(PemCase{"Pkcs8Rsa", "openssl genpkey -algorithm RSA -pkeyopt rsa_keygen_bits:1024 -out key.pem"},
                      PemCase{"TraditionalRsa", "openssl genrsa -traditional -out key.pem 1024"},
                      PemCase{"Ec", "openssl ecparam -name prime256v1 -genkey -noout -out key.pem"},
                      PemCase{"Ed25519", "openssl genpkey -algorithm ed25519 -out key.pem"},
                      PemCase{"Encrypted",
                              "openssl genpkey -algorithm ed25519 -aes256 -pass pass:correcthorse -out key.pem"},
                      PemCase{"OpenSsh", "ssh-keygen -q -t ed25519 -N '' -C test -f key && mv key key.pem"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Redactor, CertificatesAndPublicKeysPassUnchanged) {
    TemporaryFolder folder;
    ASSERT_TRUE(run("cd '" + folder.path().string() +
                    "' && openssl genpkey -algorithm ed25519 -out key.pem"
                    " && openssl pkey -in key.pem -pubout -out public.pem"
                    " && openssl req -x509 -key key.pem -subj /CN=Quillmark -days 1 -out cert.pem"
                    " && ssh-keygen -q -t ed25519 -N '' -C test -f ssh >/dev/null 2>&1"));
    for (const char* name : {"public.pem", "cert.pem", "ssh.pub"}) {
        std::string text = "log: " + readFile(folder.path() / name);
        EXPECT_EQ(Redactor::redact(text), text) << name;
    }
}

TEST(Redactor, BlockWithoutEndLineIsKept) {
    std::string text = "-----BEGIN PRIVATE KEY-----\nMC4CAQAwBQYDK2VwBCIEI\n";
    EXPECT_EQ(Redactor::redact(text), text);
}

TEST(Redactor, AuthorizationLinesKeepTheirHeaderName) {
    struct Case {
        std::string input, expected;
    };
    const Case cases[] = {
        {"Authorization: Bearer abc.def", "Authorization: " + R},
        {"authorization:token", "authorization:" + R},
        {"AUTHORIZATION: Basic dXNlcg==\nnext line", "AUTHORIZATION: " + R + "\nnext line"},
        {"first\nAuthorization: Bearer x\nthird", "first\nAuthorization: " + R + "\nthird"},
        {"curl -H 'Authorization: Bearer x'", "curl -H 'Authorization: Bearer x'"},
        // A header without a value reaches over the line break: the next line's text is hidden instead.
        {"Authorization:\nBearer folded\nthird", "Authorization:\n" + R + "\nthird"},
        {"no header here", "no header here"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Redactor::redact(c.input), c.expected) << c.input;
}

TEST(Redactor, RegistersTrimmedSecretsOfEightCharactersOrMore) {
    Redactor::registerSecret("  k8Secret\n");
    EXPECT_EQ(Redactor::redact("a k8Secret b k8Secret"), "a " + R + " b " + R);
    EXPECT_EQ(Redactor::redact("nothing to see"), "nothing to see");

    Redactor::registerSecret("sev7nCh");
    Redactor::registerSecret("\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9"); // seven characters, fourteen bytes
    EXPECT_EQ(Redactor::redact("sev7nCh \u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9"),
              "sev7nCh \u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9");
}

TEST(Redactor, OverlappingSecretsLeaveNothingVisible) {
    // The shorter one is registered first, and sorts first in the set too.
    Redactor::registerSecret("AAoverlap1");
    Redactor::registerSecret("AAoverlap1-tail-part");
    Redactor::registerSecret("head-part-ZZoverlap2");
    Redactor::registerSecret("ZZoverlap2");
    EXPECT_EQ(Redactor::redact("x AAoverlap1-tail-part y"), "x " + R + " y");
    EXPECT_EQ(Redactor::redact("x head-part-ZZoverlap2 y ZZoverlap2"), "x " + R + " y " + R);
}

TEST(Redactor, SecretsThatOverlapWithoutContainingEachOtherLeaveNoTail) {
    // Replacing one secret after the other would leave the part of the second that the first didn't cover.
    Redactor::registerSecret("ABCDEFGH12");
    Redactor::registerSecret("12345678XY");
    Redactor::registerSecret("abababab");
    struct Case {
        std::string input, expected;
    };
    const Case cases[] = {
        {"x ABCDEFGH12345678XY y", "x " + R + " y"},
        {"x 12345678XY ABCDEFGH12 y", "x " + R + " " + R + " y"},
        // Touching occurrences become one placeholder.
        {"[ABCDEFGH1212345678XY]", "[" + R + "]"},
        // A secret overlapping itself: the later occurrence starts inside the earlier one.
        {"<ababababab>", "<" + R + ">"},
        {"ABCDEFGH1", "ABCDEFGH1"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Redactor::redact(c.input), c.expected) << c.input;
        // Handed over in pieces, the result is the same.
        std::string pieces;
        Redactor::redact(c.input, [&](std::string_view piece) { pieces += piece; });
        EXPECT_EQ(pieces, c.expected) << c.input;
    }
}

TEST(Redactor, ArgumentsHideTheValueAfterSecretOptions) {
    Redactor::registerSecret("pa55word-in-url");
    using Args = std::vector<std::string>;
    struct Case {
        Args input, expected;
    };
    const Case cases[] = {
        {{"--password", "hunter2", "-v"}, {"--password", R, "-v"}},
        {{"-s", "value"}, {"-s", R}},
        {{"--secret=value"}, {"--secret=" + R}},
        {{"--private-key", "k", "--apple-password=p"}, {"--private-key", R, "--apple-password=" + R}},
        {{"--other=value"}, {"--other=value"}},
        {{"--password"}, {"--password"}},
        {{"--password", "--secret", "third"}, {"--password", R, "third"}},
        {{"--PASSWORD", "visible"}, {"--PASSWORD", "visible"}},
        {{"ftp://user:pa55word-in-url@host/"}, {"ftp://user:" + R + "@host/"}},
        {{"--user=u:pa55word-in-url"}, {"--user=u:" + R}},
        {{}, {}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Redactor::redact(c.input), c.expected) << ::testing::PrintToString(c.input);
}

TEST(Redactor, RegistersAndRedactsFromManyThreads) {
    std::vector<std::thread> workers;
    for (int t = 0; t < 6; ++t)
        workers.emplace_back([t] {
            for (int i = 0; i < 200; ++i) {
                std::string secret = "threaded-" + std::to_string(t) + "-" + std::to_string(i);
                Redactor::registerSecret(secret);
                EXPECT_EQ(Redactor::redact("[" + secret + "]"), "[" + R + "]");
            }
        });
    for (auto& w : workers)
        w.join();
}

} // namespace
