/*
 * Fixes how typed FTP settings are turned into a server and folders, which values are accepted,
 * and how the settings are named and stored. Typed text first goes through a normalizing step (a
 * server without scheme or path, a folder without spare slashes), while separate yes-or-no checks
 * judge host, user, folder and password. The normalizing step for folders leaves dot components in
 * place, so refusing them is the work of the plausibility checks.
 */
#include "RecordSamples.hpp"

#include "ReleaseCore/Records/FTPUploadSettings.hpp"

#include <gtest/gtest.h>

namespace qm {
namespace {

using Server = FTPUploadSettings::Server;

TEST(FTPUploadSettingsTest, ServerFromTypedText) {
    // Schemes are stripped in any letter case, even two in a row, and the path is cut off before
    // the port is read, so the 8080 in example.com/path:8080 is no port. Port 21 is stored as no
    // port, while 990 is kept as typed. A port outside 1 to 65535 refuses the whole text instead
    // of falling back to the default.
    const std::vector<std::pair<std::string, std::optional<Server>>> cases{
        {"", std::nullopt},
        {"   ", std::nullopt},
        {"ftp://", std::nullopt},
        {"FTP://Files.Example.com", Server{"files.example.com", std::nullopt}},
        {"ftps://example.com/updates/x", Server{"example.com", std::nullopt}},
        {"FtPs://example.com", Server{"example.com", std::nullopt}},
        {"ftp://ftps://example.com", Server{"example.com", std::nullopt}},
        {"example.com:21", Server{"example.com", std::nullopt}},
        {"example.com:2121", Server{"example.com", 2121}},
        {"example.com:+2121", Server{"example.com", 2121}},
        {"example.com:990", Server{"example.com", 990}},
        {"example.com:65535", Server{"example.com", 65535}},
        {"example.com:0", std::nullopt},
        {"example.com:65536", std::nullopt},
        {"example.com:-21", std::nullopt},
        {"example.com:", std::nullopt},
        {"example.com:ftp", std::nullopt},
        {"example.com:99999999999999999999999", std::nullopt},
        {"example.com/path:8080", Server{"example.com", std::nullopt}},
        {"sftp://example.com", std::nullopt},
        {"user@example.com", std::nullopt},
        {"my_host", std::nullopt},
        {"[::1]", std::nullopt},
        {"my host", std::nullopt},
        {" \t example.com \n", Server{"example.com", std::nullopt}},
    };
    for (const auto& [typed, expected] : cases)
        EXPECT_EQ(FTPUploadSettings::serverFrom(typed), expected) << typed;
}

TEST(FTPUploadSettingsTest, FolderNormalForm) {
    // An empty result and "/" are different answers, so a lone slash must survive the removal of
    // trailing slashes. Spaces are trimmed at the two ends of the text but kept around inner
    // slashes.
    const std::vector<std::pair<std::string, std::string>> cases{
        {"", ""},
        {"   ", ""},
        {"/", "/"},
        {"//", "/"},
        {"/public_html/updates/", "/public_html/updates"},
        {"a//b///", "a/b"},
        {" a / b ", "a / b"},
        {"./x/..", "./x/.."},
    };
    for (const auto& [typed, expected] : cases)
        EXPECT_EQ(FTPUploadSettings::folder(typed), expected) << typed;
}

TEST(FTPUploadSettingsTest, JoiningFolders) {
    struct Case {
        std::string parent, child, expected;
    };
    // Each part is brought to its normal form before joining, and an empty part adds no slash. The
    // joined text isn't normalized again: "updates" and "/latest" keep both slashes.
    const std::vector<Case> cases{
        {"/updates/", "", "/updates"}, {"", "latest/", "latest"},
        {"/", "latest", "/latest"},    {"updates", "/latest", "updates//latest"},
        {"a/", "b/c", "a/b/c"},        {"", "", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(FTPUploadSettings::folder(c.parent, c.child), c.expected) << c.parent << " + " << c.child;
}

TEST(FTPUploadSettingsTest, PlausibilityRules) {
    struct Case {
        std::string text;
        bool host, user, folder, climbs, password;
    };
    // The same text goes through all five checks, so each row shows where they differ. A component
    // that is exactly "." or ".." climbs and makes the folder implausible, whereas "..." and " .."
    // count as ordinary names. Control and invisible characters fail host, user, folder and
    // password alike.
    const std::vector<Case> cases{
        {"", false, false, true, false, true},
        {"Example-1.com", true, true, true, false, true},
        {"a:b", false, false, true, false, true},
        {"jane@example.com", false, true, true, false, true},
        {"/", false, true, true, false, true},
        {"...", true, true, true, false, true},
        {"a/../b", false, true, false, true, true},
        {"./a", false, true, false, true, true},
        {"a/.", false, true, false, true, true},
        {"a/ ..", false, true, true, false, true},
        {"a\tb", false, false, false, false, false},
        {"pass\xE2\x80\x8Bword", false, false, false, false, false}, // zero-width space
        {"p\xC3\xA4ss word", false, true, true, false, true},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(FTPUploadSettings::isPlausibleHost(c.text), c.host) << c.text;
        EXPECT_EQ(FTPUploadSettings::isPlausibleUser(c.text), c.user) << c.text;
        EXPECT_EQ(FTPUploadSettings::isPlausibleFolder(c.text), c.folder) << c.text;
        EXPECT_EQ(FTPUploadSettings::climbs(c.text), c.climbs) << c.text;
        EXPECT_EQ(FTPUploadSettings::isPlausiblePassword(c.text), c.password) << c.text;
    }
}

TEST(FTPUploadSettingsTest, NamesAndFolderFallbacks) {
    // The feed folder is left unset while the latest folder is set, so one object shows both the
    // fallback to the archive folder and the case without it.
    FTPUploadSettings s{
        "ftp.example.com", 2121, FTPUploadSettings::Security::none, "jane", "/updates", std::string("/latest"),
        std::nullopt,      false};
    EXPECT_EQ(s.passwordAccount(), "jane@ftp.example.com:2121 (plain FTP)");
    EXPECT_EQ(s.serverDisplayName(), "ftp.example.com:2121");
    EXPECT_EQ(s.latestFolderOrArchive(), "/latest");
    EXPECT_EQ(s.feedFolderOrArchive(), "/updates");
    // Without a port and with TLS the account name loses both its suffixes. A password is
    // therefore filed under a different name once the port or the security changes.
    s.port.reset();
    s.security = FTPUploadSettings::Security::tls;
    EXPECT_EQ(s.passwordAccount(), "jane@ftp.example.com");
    EXPECT_EQ(s.serverDisplayName(), "ftp.example.com");
    EXPECT_EQ(title(FTPUploadSettings::Security::tls), "FTPS");
    EXPECT_EQ(title(FTPUploadSettings::Security::none), "Plain FTP");
}

TEST(FTPUploadSettingsTest, JsonForm) {
    // All optional fields are filled so that their keys appear in the encoded form. The archive
    // folder is empty yet still has to be present as a key.
    const FTPUploadSettings full{
        "ftp.example.com",    2121, FTPUploadSettings::Security::none, "jane", "", std::string("/latest"),
        std::string("/feed"), true};
    EXPECT_EQ(records::roundTrip(full), full);
    const auto j = json::encode(full);
    EXPECT_EQ(j["security"], "none");
    records::expectRequired<FTPUploadSettings>(j, {"server", "security", "user", "archiveFolder", "automatic"});
    records::expectOptional<FTPUploadSettings>(j, {"port", "latestFolder", "feedFolder"});
    json::Json bad = j;
    bad["security"] = "ssl";
    EXPECT_THROW(json::decode<FTPUploadSettings>(bad), JsonError);
}

} // namespace
} // namespace qm
