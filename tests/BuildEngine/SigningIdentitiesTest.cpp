/*
 * Checks how signing certificates are found in a folder, how one is chosen for a release and when
 * its expiry is reported. The listing tests create real certificates with the openssl program,
 * copy them into an identities folder in several formats, and compare what the listing returns
 * with what openssl itself reports. The chooser tests need no files: they build identities in
 * memory and pass a fixed current time. The two halves meet in the order of the list, which the
 * listing sorts by expiry and the chooser relies on to pick the first match.
 */
#include "BuildEngine/KeychainSigningIdentities.hpp"
#include "BuildEngine/SigningChooser.hpp"
#include "BuildEngine/SimulatedSigningIdentities.hpp"

#include "Diagnostics/DiagnosticFile.hpp"
#include "Diagnostics/DiagnosticRecord.hpp"
#include "Platform/Files/Files.hpp"
#include "Platform/SystemLog/SystemLog.hpp"
#include "ReleaseCore/Tools/ProcessToolRunner.hpp"
#include "fakes/DiagnosticCapture.hpp"

#include <gtest/gtest.h>
#include <openssl/err.h>

#include <algorithm>
#include <sstream>

namespace qm {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

Timestamp at(const char* iso) {
    return time::parseIso8601(iso);
}

/// Certificates made with the real openssl program in a private folder.
class Certificates {
public:
    Certificates() : runner_(ProcessToolRunner::processEnvironment()) {
        // `openssl ca` won't run without a configuration, a database and a serial file. The paths
        // in the configuration are relative, so they resolve only because openssl() runs with the
        // work folder as its working directory. The policy asks for nothing but a common name,
        // which is the one subject field the certificates here carry.
        files::writeAtomically(work() / "ca.cnf", "[ca]\ndefault_ca = d\n[d]\ndatabase = index.txt\n"
                                                  "new_certs_dir = .\nserial = serial\ndefault_md = sha256\n"
                                                  "policy = p\n[p]\ncommonName = supplied\n");
        // The database starts empty and is shared by the dated() calls of one object. By default
        // `openssl ca` refuses a second valid entry with the same subject, so give each dated
        // certificate its own common name.
        files::writeAtomically(work() / "index.txt", "");
        files::writeAtomically(work() / "serial", "01\n");
    }

    fs::path work() const { return folder_.path(); }

    /// A self-signed certificate valid from now for `days`, as PEM.
    fs::path selfSigned(const std::string& name, const std::string& commonName, int days = 365) {
        // `-nodes` leaves the key unencrypted, so openssl doesn't stop to ask for a passphrase.
        // The key stays beside the certificate as name.key, where pkcs12() and legacyPkcs12() look
        // for it.
        openssl({"req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout", name + ".key", "-out", name + ".pem",
                 "-subj", "/CN=" + commonName, "-days", std::to_string(days)});
        return work() / (name + ".pem");
    }

    /// A self-signed certificate with fixed dates ("YYYYMMDDhhmmssZ"), as PEM.
    fs::path dated(const std::string& name, const std::string& commonName, const std::string& start,
                   const std::string& end) {
        // Two steps are needed: `req` writes a key and a request, then `ca -selfsign` signs that
        // request with the same key. The detour through `ca` is what allows a start date in the
        // past, and so a certificate that has already expired.
        openssl({"req", "-new", "-newkey", "rsa:2048", "-nodes", "-keyout", name + ".key", "-out", name + ".csr",
                 "-subj", "/CN=" + commonName});
        // `-batch` keeps openssl from asking for confirmation, which would hang a test without a
        // terminal. `-notext` leaves out the readable dump, so the output holds only the PEM
        // block.
        openssl({"ca", "-batch", "-config", "ca.cnf", "-selfsign", "-keyfile", name + ".key", "-in", name + ".csr",
                 "-out", name + ".pem", "-startdate", start, "-enddate", end, "-notext"});
        return work() / (name + ".pem");
    }

    // Bundles name.key and name.pem from the work folder, so selfSigned() or dated() must have run
    // with the same name before.
    void pkcs12(const std::string& name, const fs::path& out, const std::string& password = "") {
        openssl({"pkcs12", "-export", "-inkey", name + ".key", "-in", name + ".pem", "-out", out.string(), "-passout",
                 "pass:" + password});
    }

    /// PKCS#12 as Keychain Access writes it: the certificate under RC2-40, the key under triple DES.
    void legacyPkcs12(const std::string& name, const fs::path& out) {
        // OpenSSL 3 keeps RC2-40 in its legacy provider, which `-legacy` loads. Without that
        // option the export itself would fail and the test would never reach the code that reads
        // such files.
        openssl({"pkcs12", "-export", "-legacy", "-certpbe", "PBE-SHA1-RC2-40", "-keypbe", "PBE-SHA1-3DES", "-inkey",
                 name + ".key", "-in", name + ".pem", "-out", out.string(), "-passout", "pass:"});
    }

    void der(const fs::path& pem, const fs::path& out) {
        openssl({"x509", "-in", pem.string(), "-outform", "DER", "-out", out.string()});
    }

    /// What openssl itself says of the certificate: SHA-1 fingerprint without colons, and the not-after date.
    std::pair<std::string, Timestamp> facts(const fs::path& pem) {
        // The output has a label, an equals sign and colon-separated hex. For example, "sha1
        // Fingerprint=AB:CD" with its newline becomes "ABCD", the form SigningIdentity holds.
        std::string fingerprint = openssl({"x509", "-in", pem.string(), "-noout", "-fingerprint", "-sha1"});
        fingerprint = fingerprint.substr(fingerprint.find('=') + 1);
        std::erase_if(fingerprint, [](char c) { return c == ':' || c == '\n'; });
        // With `iso_8601` the line reads like "notAfter=2030-01-01 00:00:00Z". The 19 characters
        // after the equals sign are "2030-01-01 00:00:00". Index 10 is the space, which becomes
        // the T, and the Z is put back to give "2030-01-01T00:00:00Z" for the parser.
        std::string end = openssl({"x509", "-in", pem.string(), "-noout", "-enddate", "-dateopt", "iso_8601"});
        end = end.substr(end.find('=') + 1, 19);
        end[10] = 'T';
        return {fingerprint, time::parseIso8601(end + "Z")};
    }

private:
    // Runs openssl in the work folder, which is why callers can pass bare file names. A failure is
    // recorded with the tool's combined output, but the call still returns: gtest's ASSERT macros
    // can't be used in a function that returns a value. Later errors in the same test may
    // therefore only follow from the first one.
    std::string openssl(std::vector<std::string> args) {
        ToolOutput output =
            runner_.runCollectingOutput(CommandPlan{"/usr/bin/openssl", std::move(args), {}, work().string(), 120.0});
        EXPECT_TRUE(output.succeeded()) << output.combinedText();
        return output.stdoutText();
    }

    TemporaryFolder folder_;
    ProcessToolRunner runner_;
};

// Fills one folder with PEM, DER and PKCS#12 certificates plus files that must be left out. The
// letters at the start of the file names give a different order from the expected list, so a
// result in directory order would fail.
TEST(KeychainSigningIdentities, ReadsDeveloperIdCertificatesLatestExpiryFirst) {
    Certificates certs;
    TemporaryFolder data;
    const fs::path folder = KeychainSigningIdentities::identitiesFolder(data.path());
    fs::create_directories(folder);

    const fs::path current = certs.selfSigned("current", "Developer ID Application: Example Maker (ABCDE12345)");
    fs::copy_file(current, folder / "a-current.pem");
    // A readable certificate of another kind: it must not be listed, because its name doesn't
    // begin with "Developer ID Application".
    fs::copy_file(certs.selfSigned("dev", "Apple Development: Example Maker (XYZ9876543)"), folder / "b-dev.pem");
    const fs::path expired =
        certs.dated("old", "Developer ID Application: Old Maker (OLDTEAM123)", "20200101000000Z", "20210101000000Z");
    fs::copy_file(expired, folder / "c-old.pem");
    const fs::path later = certs.dated("later", "Developer ID Application: Later Maker (LATER12345)", "20240101000000Z",
                                       "20300101000000Z");
    // Only the PKCS#12 file goes into the folder, not the PEM it was made from, so the first
    // expected entry can come from nowhere but the container.
    certs.pkcs12("later", folder / "d-later.p12");
    const fs::path derCert =
        certs.dated("der", "Developer ID Application: Der Maker (DERTEAM001)", "20240101000000Z", "20290101000000Z");
    certs.der(derCert, folder / "e-der.cer");
    // The lower-case team isn't accepted as a team ID, yet the certificate stays in the list with
    // an empty team.
    const fs::path lower = certs.dated("lower", "Developer ID Application: Lower Maker (abcde12345)", "20240101000000Z",
                                       "20280101000000Z");
    fs::copy_file(lower, folder / "f-lower.pem");
    // This one would run until 2031 and so head the list if it were read. Its export has a
    // password that the listing isn't given, so it must be passed over without stopping the files
    // after it.
    certs.dated("locked", "Developer ID Application: Locked Maker (LOCKED1234)", "20240101000000Z", "20310101000000Z");
    certs.pkcs12("locked", folder / "g-locked.p12", "secret-password");
    // A private key is valid PEM but holds no certificate, which makes it a different case from
    // the plain text in the next file.
    fs::copy_file(certs.work() / "current.key", folder / "h-current.key");
    files::writeAtomically(folder / "i-notes.txt", "not a certificate");

    auto identities = KeychainSigningIdentities(folder).listIdentities();
    // The formats tried and refused leave nothing behind for the next OpenSSL user on this thread.
    EXPECT_EQ(ERR_peek_error(), 0UL);

    struct Expected {
        const char* name;
        const char* team;
        fs::path pem;
    } expected[] = {
        {"Developer ID Application: Later Maker (LATER12345)", "LATER12345", later},
        {"Developer ID Application: Der Maker (DERTEAM001)", "DERTEAM001", derCert},
        {"Developer ID Application: Lower Maker (abcde12345)", "", lower},
        {"Developer ID Application: Example Maker (ABCDE12345)", "ABCDE12345", current},
        {"Developer ID Application: Old Maker (OLDTEAM123)", "OLDTEAM123", expired},
    };
    // Must be an ASSERT: the loop below indexes `expected` by the position in `identities`, and a
    // longer list would read past the end of the array.
    ASSERT_EQ(identities.size(), std::size(expected));
    for (std::size_t i = 0; i < identities.size(); ++i) {
        // The keys are new on every run, so fingerprints can't be written down in advance. Asking
        // openssl gives a value that doesn't depend on the code under test.
        auto [sha1, notAfter] = certs.facts(expected[i].pem);
        EXPECT_EQ(identities[i], (SigningIdentity{expected[i].name, sha1, expected[i].team, notAfter})) << i;
    }
}

// Combines a container in the older encryption with two files that yield no identity, and then
// looks at both the returned list and the log. The two skipped files differ: the text file can't
// be read as a certificate, while the development certificate can.
TEST(KeychainSigningIdentities, ReadsKeychainAccessExportsAndNamesUnreadableFilesInTheLog) {
    Certificates certs;
    TemporaryFolder data;
    const fs::path folder = KeychainSigningIdentities::identitiesFolder(data.path());
    fs::create_directories(folder);
    const fs::path pem = certs.dated("exported", "Developer ID Application: Exported Maker (EXPORT1234)",
                                     "20240101000000Z", "20300101000000Z");
    certs.legacyPkcs12("exported", folder / "a-exported.p12");
    files::writeAtomically(folder / "b-notes.txt", "not a certificate");
    fs::copy_file(certs.selfSigned("dev", "Apple Development: Example Maker (XYZ9876543)"), folder / "c-dev.pem");

    TemporaryFolder logs;
    fakes::SilentSystemLog systemLog;
    DiagnosticFile file;
    // The log folder has to be set before the listing runs, since the messages are read back from
    // there afterwards.
    file.configure(logs.path());
    auto identities = KeychainSigningIdentities(folder, DiagnosticLog("app", systemLog, file)).listIdentities();
    EXPECT_EQ(ERR_peek_error(), 0UL);

    const auto [sha1, notAfter] = certs.facts(pem);
    EXPECT_EQ(identities, (std::vector<SigningIdentity>{{"Developer ID Application: Exported Maker (EXPORT1234)", sha1,
                                                         "EXPORT1234", notAfter}}));
    // Only the file without a certificate is named: another kind of certificate is left out quietly.
    std::vector<std::string> messages;
    for (const auto& record : fakes::diagnosticRecords(logs.path()))
        messages.push_back(record.message);
    EXPECT_EQ(messages,
              (std::vector<std::string>{
                  "Skipped b-notes.txt in the identities folder: it holds no certificate that can be read."}));
}

// The subfolder is never created, so this covers a machine where no identity was ever added: the
// answer is an empty list and not an exception.
TEST(KeychainSigningIdentities, MissingFolderGivesNothing) {
    TemporaryFolder data;
    EXPECT_TRUE(KeychainSigningIdentities(data.path() / "identities").listIdentities().empty());
}

// A team ID counts only as exactly ten upper-case letters or digits in parentheses at the very
// end. Nine characters (ABCDE1234), eleven (ABCDE123456), lower case and trailing text each give
// an empty team. Parentheses earlier in the name don't matter: "(Team One) Maker (QWERTY1234)"
// gives QWERTY1234.
TEST(KeychainSigningIdentities, TeamFromTheNamesEnd) {
    const std::pair<std::string, std::string> cases[] = {
        {"Developer ID Application: Example Maker (ABCDE12345)", "ABCDE12345"},
        {"Developer ID Application: Example Maker (abcde12345)", ""},
        {"Developer ID Application: Example Maker (ABCDE1234)", ""},
        {"Developer ID Application: Example Maker (ABCDE123456)", ""},
        {"Developer ID Application: Example Maker (ABCDE12345) extra", ""},
        {"Developer ID Application: (Team One) Maker (QWERTY1234)", "QWERTY1234"},
        {"", ""},
    };
    for (const auto& [name, team] : cases)
        EXPECT_EQ(KeychainSigningIdentities::teamID(name), team) << name;
}

// Only the expiry comes from the caller; the name, fingerprint and team are fixed, so results
// built on this identity can be repeated.
TEST(SimulatedSigningIdentities, OneMadeUpIdentity) {
    const Timestamp expires = at("2027-12-01T10:00:00.000Z");
    EXPECT_EQ(SimulatedSigningIdentities(expires).listIdentities(),
              (std::vector<SigningIdentity>{{"Developer ID Application: Simulated Developer (SIMULATED1)",
                                             "0000000000000000000000000000000000000000", "SIMULATED1", expires}}));
}

// A fixed present for the chooser tests, so their outcome doesn't depend on the day they run.
const Timestamp now = at("2026-12-01T00:00:00.000Z");

// The tag serves as both maker name and fingerprint, which keeps identities of the same team
// distinct and makes a failed comparison easy to read.
SigningIdentity identity(const std::string& tag, const std::string& team, std::optional<Timestamp> expires) {
    return SigningIdentity{"Developer ID Application: " + tag + " (" + team + ")", tag, team, expires};
}

// Expired identities are dropped first, then those of other teams if a team was given. If what
// remains belongs to one team, its first entry in list order wins; otherwise signing is left to
// Xcode. In "expiring now is dropped" the expired identity belongs to team B: if teams were
// counted before the expiry check, there would be two of them and the answer would be managed
// instead of a1.
TEST(SigningChooser, Choose) {
    const auto a1 = identity("a1", "AAAAAAAAAA", at("2027-06-01T00:00:00.000Z"));
    const auto a2 = identity("a2", "AAAAAAAAAA", at("2026-12-20T00:00:00.000Z"));
    const auto b1 = identity("b1", "BBBBBBBBBB", at("2028-01-01T00:00:00.000Z"));
    const auto undated = identity("u", "AAAAAAAAAA", std::nullopt);
    // Expires at exactly the current time, which pins the boundary: an identity must end later
    // than now to count as valid.
    const auto expiresNow = identity("x", "BBBBBBBBBB", now);
    const SigningSetup managed{SigningMode::xcodeManaged, std::nullopt};
    auto local = [](const SigningIdentity& i) { return SigningSetup{SigningMode::localIdentity, i}; };

    struct Case {
        const char* name;
        std::vector<SigningIdentity> identities;
        std::optional<std::string> team;
        SigningSetup expected;
    } cases[] = {
        {"one team, first in list order", {a1, a2}, std::nullopt, local(a1)},
        {"two teams, no team given", {b1, a1}, std::nullopt, managed},
        {"two teams, one given", {b1, a1, a2}, "AAAAAAAAAA", local(a1)},
        {"given team has none", {a1, b1}, "CCCCCCCCCC", managed},
        {"expiring now is dropped", {expiresNow, a1}, std::nullopt, local(a1)},
        {"only expired", {expiresNow}, std::nullopt, managed},
        {"nothing", {}, std::nullopt, managed},
        {"undated counts as valid", {undated}, std::nullopt, local(undated)},
        {"dated before undated", {a1, undated}, std::nullopt, local(a1)},
    };
    for (const auto& c : cases)
        EXPECT_EQ(SigningChooser::choose(c.identities, c.team, now), c.expected) << c.name;
}

// Covers the three outcomes: an error once the date is reached, a warning when less than 30 days
// remain, and nothing otherwise. The style fixes locale and time zone, so the dates in the texts
// don't change with the machine.
TEST(SigningChooser, ExpiryProblem) {
    const SigningChooser::DateTextStyle us{"en_US", "UTC"};
    auto local = [](std::optional<Timestamp> expires) {
        return SigningSetup{SigningMode::localIdentity, identity("a", "AAAAAAAAAA", expires)};
    };
    const std::string renew = "Renew it from Xcode's Accounts settings. Apps you already shipped keep working.";

    // An expiry equal to now already counts as expired, in line with choose(), which drops such an
    // identity. Unlike the warning below, this problem offers no reminder for later.
    auto expired = SigningChooser::expiryProblem(local(now), now, us);
    ASSERT_TRUE(expired);
    EXPECT_EQ(*expired, (Problem{Problem::Kind::certificateMissing,
                                 Problem::Severity::error,
                                 "Your signing certificate has expired",
                                 "It ran out on Dec 1, 2026. " + renew,
                                 Problem::Action::openXcodeAccounts,
                                 std::nullopt,
                                 "",
                                 std::nullopt,
                                 std::nullopt,
                                 {},
                                 std::nullopt}));

    // 29 days after December 1 is December 30, the date in the text. This is one day inside the
    // limit.
    auto soon = SigningChooser::expiryProblem(local(now + 24h * 29), now, us);
    ASSERT_TRUE(soon);
    EXPECT_EQ(*soon, (Problem{Problem::Kind::certificateExpiring,
                              Problem::Severity::warning,
                              "Your signing certificate expires soon",
                              "It runs out on Dec 30, 2026. Releases after that can't be signed. " + renew,
                              Problem::Action::openXcodeAccounts,
                              Problem::Action::remindMeLater,
                              "",
                              std::nullopt,
                              std::nullopt,
                              {},
                              std::nullopt}));

    // Setups that must raise no problem. Exactly 30 days left is still quiet, so the limit itself
    // is excluded. The Xcode-managed case carries an identity that expires now, which shows that
    // the mode is looked at and not just the date.
    struct Quiet {
        const char* name;
        SigningSetup setup;
    } quiet[] = {
        {"31 days left", local(now + 24h * 31)},
        {"exactly 30 days left", local(now + 24h * 30)},
        {"no date", local(std::nullopt)},
        {"managed by Xcode", SigningSetup{SigningMode::xcodeManaged, identity("a", "AAAAAAAAAA", now)}},
        {"no identity", SigningSetup{SigningMode::localIdentity, std::nullopt}},
    };
    for (const auto& q : quiet)
        EXPECT_EQ(SigningChooser::expiryProblem(q.setup, now, us), std::nullopt) << q.name;
}

// In the second check, 02:00 UTC on January 5 is 18:00 on January 4 in Los Angeles, eight hours
// behind in winter.
TEST(SigningChooser, AbbreviatedDate) {
    EXPECT_EQ(SigningChooser::abbreviatedDate(at("2027-01-05T12:00:00.000Z"), {"en_US", "UTC"}), "Jan 5, 2027");
    // The day is the one of the given time zone.
    EXPECT_EQ(SigningChooser::abbreviatedDate(at("2027-01-05T02:00:00.000Z"), {"en_US", "America/Los_Angeles"}),
              "Jan 4, 2027");
}

} // namespace
} // namespace qm
