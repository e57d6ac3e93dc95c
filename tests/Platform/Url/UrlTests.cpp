#include "Platform/Url/Url.hpp"

#include <gtest/gtest.h>

namespace qm {
namespace {

using Opt = std::optional<std::string>;

TEST(Url, ReadsThePartsAsWritten) {
    struct Case {
        const char* text;
        const char* scheme;
        Opt host;
        std::optional<int> port;
        const char* path;
        Opt query, fragment;
        const char* last;
        const char* extension;
    };
    const Case cases[] = {
        {"https://example.com", "https", "example.com", {}, "", {}, {}, "", ""},
        {"HTTPS://Example.COM/", "HTTPS", "Example.COM", {}, "/", {}, {}, "", ""},
        {"https://example.com/apps/appcast.XML",
         "https",
         "example.com",
         {},
         "/apps/appcast.XML",
         {},
         {},
         "appcast.XML",
         "XML"},
        {"http://127.0.0.1:8080/a/b/", "http", "127.0.0.1", 8080, "/a/b/", {}, {}, "b", ""},
        {"https://h/x?", "https", "h", {}, "/x", "", {}, "x", ""},
        {"https://h/x#", "https", "h", {}, "/x", {}, "", "x", ""},
        {"https://h/x?a=1&b=/c?#top", "https", "h", {}, "/x", "a=1&b=/c?", "top", "x", ""},
        {"https://h/My%20App%C3%A9.tar.gz", "https", "h", {}, "/My%20App%C3%A9.tar.gz", {}, {}, "My Appé.tar.gz", "gz"},
        {"https://h/%FF.zip", "https", "h", {}, "/%FF.zip", {}, {}, "%FF.zip", "zip"}, // not UTF-8: as written
        {"https://h/.hidden", "https", "h", {}, "/.hidden", {}, {}, ".hidden", ""},
        {"https://h:/", "https", "h", {}, "/", {}, {}, "", ""}, // empty port is no port
        {"https://[::1]:443/f", "https", "[::1]", 443, "/f", {}, {}, "f", ""},
        {"https://%68ost/", "https", "%68ost", {}, "/", {}, {}, "", ""},
        {"file:///tmp/x", "file", "", {}, "/tmp/x", {}, {}, "x", ""},
        {"mailto:someone@example.com", "mailto", {}, {}, "someone@example.com", {}, {}, "someone@example.com", "com"},
        {"https:example.com", "https", {}, {}, "example.com", {}, {}, "example.com", "com"},
        {"www.example.com:8080", "www.example.com", {}, {}, "8080", {}, {}, "8080", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        const auto url = Url::parse(c.text);
        ASSERT_TRUE(url);
        EXPECT_EQ(url->text(), c.text);
        EXPECT_EQ(url->scheme(), c.scheme);
        EXPECT_EQ(url->host(), c.host);
        EXPECT_EQ(url->port(), c.port);
        EXPECT_EQ(url->path(), c.path);
        EXPECT_EQ(url->query(), c.query);
        EXPECT_EQ(url->fragment(), c.fragment);
        EXPECT_EQ(url->lastPathComponent(), c.last);
        EXPECT_EQ(url->pathExtension(), c.extension);
    }
}

TEST(Url, UserAndPassword) {
    const auto url = Url::parse("ftp://me:p%40ss@ftp.example.com:21/up/");
    ASSERT_TRUE(url);
    EXPECT_EQ(url->user(), "me");
    EXPECT_EQ(url->password(), "p%40ss");
    EXPECT_EQ(url->host(), "ftp.example.com");
    EXPECT_EQ(url->port(), 21);
    EXPECT_FALSE(Url::parse("https://h/")->user());
}

TEST(Url, RefusesWhatIsNotAnAbsoluteAddress) {
    const char* cases[] = {
        "",
        "example.com",
        "/just/a/path",
        "://h/",
        "1http://h/",
        "ht tp://h/",
        "https://exa mple.com/",
        "https://h/a b",
        " https://h/",
        "https://h/\n",
        "https://h/é",
        "https://h/%zz",
        "https://h/%4",
        "https://h:65536/",
        "https://h:80a/",
        "https://h:123456/",
        "https://[::1/",
        "https://[::1]x/",
        "https://h/x#a#b",
        "https://h/<script>",
        "https://h\\evil/",
    };
    for (const char* text : cases)
        EXPECT_FALSE(Url::parse(text)) << text;
}

TEST(Url, AppendsAndDeletesPathComponents) {
    struct Case {
        const char* base;
        const char* component; // nullptr: delete the last component
        const char* expected;
    };
    const Case cases[] = {
        {"https://h", "appcast.xml", "https://h/appcast.xml"},
        {"https://h/apps/", "appcast.xml", "https://h/apps/appcast.xml"},
        {"https://h/apps", "My App 1.0.zip", "https://h/apps/My%20App%201.0.zip"},
        {"https://h/apps/", "a/b?c#d%", "https://h/apps/a%2Fb%3Fc%23d%25"}, // one segment, never more
        {"https://h/apps/", "é+(1)@:~", "https://h/apps/%C3%A9+(1)@:~"},
        {"https://h/apps?x=1#f", "z", "https://h/apps/z?x=1#f"},
        {"https://h/apps/", "", "https://h/apps/"},
        {"https://h/apps/appcast.xml", nullptr, "https://h/apps/"},
        {"https://h/apps/beta/", nullptr, "https://h/apps/"},
        {"https://h/apps//", nullptr, "https://h/"},
        {"https://h/appcast.xml?v=2", nullptr, "https://h/?v=2"},
        {"https://h/", nullptr, "https://h/"},
        {"https://h", nullptr, "https://h"},
        {"mailto:a", nullptr, "mailto:"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.base) + " / " + (c.component ? c.component : "<delete>"));
        const auto base = Url::parse(c.base);
        ASSERT_TRUE(base);
        const Url result = c.component ? base->appendingPathComponent(c.component) : base->deletingLastPathComponent();
        EXPECT_EQ(result.text(), c.expected);
    }
    const Url appended = Url::parse("https://h/apps")->appendingPathComponent("a b.zip");
    EXPECT_EQ(appended.lastPathComponent(), "a b.zip");
}

TEST(Url, PercentCoding) {
    EXPECT_EQ(Url::encodePathSegment("A-z_0.~!$&'()*+,;=:@"), "A-z_0.~!$&'()*+,;=:@");
    EXPECT_EQ(Url::encodePathSegment(" /?#%[]\"<>\\^`{|}\x7f"), "%20%2F%3F%23%25%5B%5D%22%3C%3E%5C%5E%60%7B%7C%7D%7F");
    EXPECT_EQ(Url::percentDecode("a%20b%2fc"), "a b/c");
    EXPECT_EQ(Url::percentDecode("%e2%9c%93"), "✓");
    EXPECT_FALSE(Url::percentDecode("%C3"));  // half a character
    EXPECT_FALSE(Url::percentDecode("100%")); // malformed escape
}

TEST(Url, ResolvesReferences) {
    // RFC 3986 section 5.4's base and a few of its normal examples, plus what feeds write.
    const Url base = *Url::parse("http://a/b/c/d;p?q");
    const struct {
        const char* reference;
        const char* expected;
    } cases[] = {
        {"g", "http://a/b/c/g"},
        {"./g", "http://a/b/c/g"},
        {"/g", "http://a/g"},
        {"//g/x", "http://g/x"},
        {"../../g", "http://a/g"},
        {"g?y#s", "http://a/b/c/g?y#s"},
        {"https://other.example/x.zip", "https://other.example/x.zip"},
        {"notes/a b.html", "http://a/b/c/notes/a%20b.html"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.reference);
        const auto resolved = base.resolving(c.reference);
        ASSERT_TRUE(resolved);
        EXPECT_EQ(resolved->text(), c.expected);
    }
    EXPECT_EQ(base.resolving("ftp://h/f")->scheme(), "ftp");
    EXPECT_FALSE(base.resolving(std::string_view("a\0b", 3)));
}

TEST(Url, EqualityIsTheTextAsWritten) {
    EXPECT_EQ(*Url::parse("https://h/a"), *Url::parse("https://h/a"));
    EXPECT_NE(*Url::parse("https://h/a"), *Url::parse("https://h/a/"));
    EXPECT_NE(*Url::parse("https://H/a"), *Url::parse("https://h/a"));
    EXPECT_EQ(std::hash<Url>()(*Url::parse("https://h/a")), std::hash<Url>()(*Url::parse("https://h/a")));
}

} // namespace
} // namespace qm
