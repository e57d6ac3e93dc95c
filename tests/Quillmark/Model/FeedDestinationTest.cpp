/*
 * Checks how a project's feeds are turned into keys, so that two settings writing to the same
 * place yield an equal key. One kind of key is the feed's address in normal form; the other names
 * the file on the upload host, R2 or FTP. The small builders below make projects, tracks and host
 * settings, and the tests combine them and compare the resulting keys. A shared host key reveals
 * the same place even when the public addresses differ.
 */
#include "Quillmark/Model/FeedDestination.hpp"

#include <gtest/gtest.h>

namespace qm {
namespace {

Url url(const char* text) {
    auto parsed = Url::parse(text);
    EXPECT_TRUE(parsed) << text;
    return *parsed;
}

// Without a folder the project has no main feed address, which the tests use for the empty case.
Project project(std::optional<std::string> folder) {
    Project p;
    p.id = Uuid::random();
    p.name = "Sample";
    p.uploadFolder = std::move(folder);
    return p;
}

// The folder is stored as given, without a check, so a test can pass text that isn't an address
// and see it left out later.
Track separateTrack(const char* folder) {
    Track t;
    t.id = Uuid::random();
    t.name = "Beta";
    t.destination = TrackDestination::separateFeed(folder);
    return t;
}

R2UploadSettings r2(const char* account, const char* bucket) {
    return R2UploadSettings{account, bucket, "KEYID", false};
}

// The archive folder starts with a slash, making it absolute on the server; this shows up as a
// double slash in the keys.
FTPUploadSettings ftp(std::optional<int> port = std::nullopt) {
    FTPUploadSettings s;
    s.server = "ftp.example.com";
    s.port = port;
    s.user = "deploy";
    s.archiveFolder = "/public/app";
    return s;
}

TEST(FeedDestinationTest, AddressKeysAreTheAddressInNormalForm) {
    struct Case {
        const char* address;
        const char* key;
    };
    // In the first case the host is lowercased, port 443 dropped as the default of https, the
    // double slash merged and the final slash removed. Escapes are decoded before ".." is
    // resolved, so "/x/%2E%2E/tally" and "/x/../tally" both end as "/tally".
    const Case cases[] = {
        {"https://Downloads.Example.COM:443//app//appcast.xml/", "https://downloads.example.com/app/appcast.xml"},
        {"https://downloads.example.com/app/appcast.xml", "https://downloads.example.com/app/appcast.xml"},
        {"http://example.com:80/a.xml", "http://example.com/a.xml"},
        // The default port of the other scheme stays.
        {"https://example.com:80/a.xml", "https://example.com:80/a.xml"},
        {"http://example.com:443/a.xml", "http://example.com:443/a.xml"},
        {"https://example.com:8443/a.xml", "https://example.com:8443/a.xml"},
        // The path is compared decoded and keeps its case.
        {"https://example.com/My%20App/Appcast.xml", "https://example.com/My App/Appcast.xml"},
        {"https://example.com", "https://example.com/"},
        {"HTTPS://example.com/x", "https://example.com/x"},
        // The folder a host resolves the address to: "." stays, ".." goes up, never above the root.
        {"https://example.com/x/../tally/./appcast.xml", "https://example.com/tally/appcast.xml"},
        {"https://example.com/x/%2E%2E/tally/appcast.xml", "https://example.com/tally/appcast.xml"},
        {"https://example.com/../../tally/appcast.xml", "https://example.com/tally/appcast.xml"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(feedAddressKey(url(c.address)), c.key) << c.address;
    // Paths that differ only in case must stay different, as they can be two files on a server.
    EXPECT_NE(feedAddressKey(url("https://example.com/app/appcast.xml")),
              feedAddressKey(url("https://example.com/App/appcast.xml")));
}

TEST(FeedDestinationTest, FeedURLsListTheMainFeedThenEachSeparateTrack) {
    Project p = project("https://dl.example.com/app/");
    Track channel;
    channel.destination = TrackDestination::channel("beta");
    // Of these four tracks two add a feed: the channel shares the main feed, and the text that
    // isn't an address is skipped. With the main feed first, that makes three.
    p.tracks = {separateTrack("https://dl.example.com/beta/"), channel, separateTrack("not an address"),
                separateTrack("https://dl.example.com/app/")};
    const auto feeds = feedURLs(p);
    ASSERT_EQ(feeds.size(), 3u);
    EXPECT_EQ(feeds[0].text(), "https://dl.example.com/app/appcast.xml");
    EXPECT_EQ(feeds[1].text(), "https://dl.example.com/beta/appcast.xml");
    EXPECT_EQ(feeds[2].text(), "https://dl.example.com/app/appcast.xml"); // duplicates stay

    // Host settings alone give no keys, because keys are built from feed addresses and there is no
    // folder to derive one from.
    Project none = project(std::nullopt);
    none.r2 = r2("acc", "bucket");
    EXPECT_TRUE(feedURLs(none).empty());
    EXPECT_TRUE(destinationKeys(none).empty());
}

TEST(FeedDestinationTest, R2KeysNameTheObjectWhateverDomainServesIt) {
    Project a = project("https://one.example.com/app/");
    // The same account as in the second project but in capitals; both keys hold it in lowercase,
    // so the spelling can't hide that the two projects write to one object.
    a.r2 = r2("ABCDEF0123456789ABCDEF0123456789", "releases");
    Project b = project("https://two.example.org/app/");
    b.r2 = r2("abcdef0123456789abcdef0123456789", "releases");
    const auto ka = destinationKeys(a);
    const auto kb = destinationKeys(b);
    EXPECT_TRUE(ka.contains("r2:abcdef0123456789abcdef0123456789/releases/app/appcast.xml"));
    EXPECT_TRUE(kb.contains("r2:abcdef0123456789abcdef0123456789/releases/app/appcast.xml"));
    EXPECT_TRUE(ka.contains("https://one.example.com/app/appcast.xml"));

    // Another bucket is another place.
    b.r2->bucket = "other";
    EXPECT_FALSE(destinationKeys(b).contains("r2:abcdef0123456789abcdef0123456789/releases/app/appcast.xml"));
}

TEST(FeedDestinationTest, FtpKeysNameTheFileOnTheServer) {
    const auto location = UploadLocation::forFolder(url("https://www.example.com/app/"));
    const std::vector<Url> feeds{location.feedURL};
    const auto keysWithout = destinationKeys(feeds, UploadHost::ftp(ftp()), location);
    const auto keysWith21 = destinationKeys(feeds, UploadHost::ftp(ftp(21)), location);
    // The double slash is the separator after the port followed by the absolute path's own slash.
    // It keeps "/public/app" apart from a folder relative to the login, which gets one slash. A
    // missing port counts as 21, so both settings yield equal keys.
    EXPECT_EQ(keysWithout, (std::set<std::string>{"https://www.example.com/app/appcast.xml",
                                                  "ftp:ftp.example.com:21//public/app/appcast.xml"}));
    EXPECT_EQ(keysWithout, keysWith21);
    EXPECT_TRUE(destinationKeys(feeds, UploadHost::ftp(ftp(2121)), location)
                    .contains("ftp:ftp.example.com:2121//public/app/appcast.xml"));

    // Without an upload location only the address key is left; an address outside the mapped folders adds no
    // server key either.
    EXPECT_EQ(destinationKeys(feeds, UploadHost::ftp(ftp()), std::nullopt),
              (std::set<std::string>{"https://www.example.com/app/appcast.xml"}));
    const std::vector<Url> outside{url("https://elsewhere.example.com/feed.xml")};
    EXPECT_EQ(destinationKeys(outside, UploadHost::ftp(ftp()), location),
              (std::set<std::string>{"https://elsewhere.example.com/feed.xml"}));

    // A folder setting relative to the login gives one slash.
    FTPUploadSettings relative = ftp();
    relative.archiveFolder = "public";
    EXPECT_TRUE(destinationKeys(feeds, UploadHost::ftp(relative), location)
                    .contains("ftp:ftp.example.com:21/public/appcast.xml"));
}

TEST(FeedDestinationTest, HostOfAProjectPrefersR2) {
    Project p = project("https://dl.example.com/app/");
    EXPECT_FALSE(UploadHost::of(p));
    p.ftp = ftp(2121);
    ASSERT_TRUE(UploadHost::of(p));
    EXPECT_EQ(UploadHost::of(p)->placeName(), "ftp.example.com:2121");
    // The FTP settings remain in place, so this shows that R2 wins when both are set.
    p.r2 = r2("acc", "bucket");
    EXPECT_TRUE(UploadHost::of(p)->r2());
    EXPECT_EQ(UploadHost::of(p)->placeName(), "Cloudflare");
    // Hosts compare by their settings and not just by kind: another bucket makes another host.
    EXPECT_NE(UploadHost::cloudflare(r2("acc", "bucket")), UploadHost::cloudflare(r2("acc", "bucket2")));
}

} // namespace
} // namespace qm
