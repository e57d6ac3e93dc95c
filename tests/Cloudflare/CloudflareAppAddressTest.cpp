/*
 * Checks the addresses an app's feed and downloads are served from, and the reading of an existing
 * feed for the files it refers to. The address tests build locations from a domain or folder and
 * look at the resulting links and host names. The reader tests pass feed text together with the
 * feed's own address, which relative links are resolved against, and compare the whole ordered
 * list of references.
 */
#include "Cloudflare/CloudflareAppAddress.hpp"
#include "Cloudflare/FeedReferenceReader.hpp"

#include <gtest/gtest.h>

namespace qm {
namespace {

// Takes the parsed value without a check, so the text must be a valid address.
Url url(const char* text) {
    return *Url::parse(text);
}

TEST(CloudflareAppAddress, ForDomainMakesAFolderThatIsNotLive) {
    const auto address = CloudflareAppAddress::forDomain("dl.example.org", "myapp");
    ASSERT_TRUE(address);
    EXPECT_EQ(address->location.folder.text(), "https://dl.example.org/myapp/");
    EXPECT_EQ(address->feeds, std::vector<Url>{url("https://dl.example.org/myapp/appcast.xml")});
    EXPECT_TRUE(address->extras.empty());
    EXPECT_FALSE(address->publicKey);
    EXPECT_FALSE(address->live);
    // A capital letter is refused, not lower-cased, unlike in the host list of an upload location.
    // The next line does the same for a space in the folder name.
    EXPECT_FALSE(CloudflareAppAddress::forDomain("Example.org", "a"));
    EXPECT_FALSE(CloudflareAppAddress::forDomain("example.org", "a b"));
}

TEST(CloudflareAppAddress, HostsAreLowerCasedWithoutRepeats) {
    UploadLocation location = UploadLocation::forFolder(url("https://Feed.Example.org/app/"));
    // More than one address can lie on the same host, which is still listed once.
    EXPECT_EQ(location.hosts(), std::vector<std::string>{"feed.example.org"});
    location.downloadPrefix = url("https://DL.example.org/files/");
    EXPECT_EQ(location.hosts(), (std::vector<std::string>{"feed.example.org", "dl.example.org"}));
    EXPECT_EQ(firstHost(location), "feed.example.org");
    // A file address has no host, so the feed adds nothing now and the download prefix's host is
    // the only one left.
    location.feedURL = url("file:///tmp/appcast.xml");
    EXPECT_EQ(location.hosts(), (std::vector<std::string>{"dl.example.org"}));
}

TEST(FeedReferenceReader, ReadsEnclosuresAndNotesLinks) {
    const std::string feed = R"(<?xml version="1.0"?>
<rss xmlns:sparkle="http://www.andymatuschak.org/xml-namespaces/sparkle" version="2.0"><channel>
<item><sparkle:releaseNotesLink>
   notes/2.html
</sparkle:releaseNotesLink>
<enclosure url="https://dl.example.org/App-2.zip" length="1234" sparkle:edSignature="c2ln"/></item>
<item><enclosure url="https://dl.example.org/App-2.zip" length="99"/>
<enclosure url="https://cdn.other.net/App-1.zip" length="x"/>
<enclosure url="ftp://dl.example.org/App-0.zip"/><enclosure url=""/><enclosure length="5"/>
<sparkle:fullReleaseNotesLink><![CDATA[https://dl.example.org/cdata.html]]></sparkle:fullReleaseNotesLink>
<releaseNotesLink>https://dl.example.org/notes/2.html</releaseNotesLink>
<enclosure url="../up.zip" length="-7" edSignature="plain"/>
</item></channel></rss>)";
    // The base ends in /app/appcast.xml, so "notes/2.html" lands under /app/ while "../up.zip"
    // climbs to the root.
    const auto refs = FeedReferenceReader::read(feed, url("https://dl.example.org/app/appcast.xml"));
    using K = FeedReference::Kind;
    // App-2.zip appears twice in the feed, and the first entry wins with length 1234, not 99. The
    // ftp, empty and missing addresses give no entry, nor does the CDATA link. A length of "x"
    // becomes no length, while -7 is passed on as it stands, so users of the list must expect
    // negative lengths.
    const std::vector<FeedReference> expected{
        {url("https://dl.example.org/app/notes/2.html"), K::notes, std::nullopt, std::nullopt},
        {url("https://dl.example.org/App-2.zip"), K::archive, 1234, "c2ln"},
        {url("https://cdn.other.net/App-1.zip"), K::archive, std::nullopt, std::nullopt},
        {url("https://dl.example.org/notes/2.html"), K::notes, std::nullopt, std::nullopt},
        {url("https://dl.example.org/up.zip"), K::archive, -7, "plain"},
    };
    EXPECT_EQ(refs, expected);
}

TEST(FeedReferenceReader, KeepsWhatCameBeforeABreak) {
    const std::string feed =
        R"(<rss><channel><item><enclosure url="https://h/a.zip"/></item><item><enclosure url="https://h/b.zip"></broken>)";
    const auto refs = FeedReferenceReader::read(feed, url("https://h/appcast.xml"));
    // The second enclosure is never closed properly, yet it counts, because its attributes were
    // complete before the wrong end tag stopped the parser.
    ASSERT_EQ(refs.size(), 2u);
    EXPECT_EQ(refs[1].url.text(), "https://h/b.zip");
    // An entity declaration stops the reading; nothing is ever loaded.
    const std::string hostile =
        R"(<!DOCTYPE rss [<!ENTITY x SYSTEM "file:///etc/passwd">]><rss><enclosure url="https://h/&x;.zip"/></rss>)";
    EXPECT_TRUE(FeedReferenceReader::read(hostile, url("https://h/appcast.xml")).empty());
}

} // namespace
} // namespace qm
