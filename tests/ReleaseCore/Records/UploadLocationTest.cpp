/*
 * Checks how the address a user types becomes an upload location, meaning a folder, a feed address
 * and a prefix for downloads, or else a problem with a sentence to show. Later tests build
 * locations directly to check the names and addresses derived from them: the feed's file name, the
 * address of an archive, and the folder of an existing feed. What they protect above all is that
 * folder addresses end in a slash and that a file name stays a single path component.
 */
#include "ReleaseCore/Records/UploadLocation.hpp"

#include <gtest/gtest.h>

namespace qm::testing {
namespace {

using LocationProblem = UploadLocation::Problem;

TEST(UploadLocationTest, ProblemTexts) {
    // The sentences are compared in full, so a change of wording has to be made here too.
    EXPECT_EQ(description(LocationProblem::empty), "Enter the web address of the folder you upload to.");
    EXPECT_EQ(description(LocationProblem::notAURL), "That doesn't look like a web address.");
    EXPECT_EQ(description(LocationProblem::notHTTPS), "Sparkle needs an https:// address.");
    EXPECT_EQ(description(LocationProblem::hasQuery), "Use a plain folder address, without ? or #.");
    EXPECT_EQ(description(LocationProblem::unresolvedPath),
              "Write the folder address without “//”, “/./” or “/../” in it: a host can't name a folder that way.");
}

TEST(UploadLocationTest, ParsingTypedText) {
    struct Case {
        std::string typed;
        bool allowLocalHTTP;
        // When set, parsing must fail with exactly this problem, and the two addresses below
        // aren't looked at.
        std::optional<LocationProblem> problem;
        std::string folder, feed; // when it parses
    };
    const std::vector<Case> cases{
        {" \n\t ", false, LocationProblem::empty, "", ""},
        {"example.com", false, LocationProblem::notAURL, "", ""},
        {"https://", false, LocationProblem::notAURL, "", ""},
        {"https:///updates", false, LocationProblem::notAURL, "", ""},
        {"https://./U", false, LocationProblem::notAURL, "", ""},
        {"https://../updates/", false, LocationProblem::notAURL, "", ""},
        {"https://updates..example.com/", false, LocationProblem::notAURL, "", ""},
        {"mailto:dev@example.com", false, LocationProblem::notAURL, "", ""},
        {"https://example.com/u?", false, LocationProblem::hasQuery, "", ""},
        {"https://example.com/u#", false, LocationProblem::hasQuery, "", ""},
        {"http://example.com/u?x=1", false, LocationProblem::hasQuery, "", ""},
        {"http://localhost:8080/u", true, std::nullopt, "http://localhost:8080/u/",
         "http://localhost:8080/u/appcast.xml"},
        {"http://127.0.0.1/u/", true, std::nullopt, "http://127.0.0.1/u/", "http://127.0.0.1/u/appcast.xml"},
        {"http://localhost/u", false, LocationProblem::notHTTPS, "", ""},
        {"http://127.0.0.1/u", false, LocationProblem::notHTTPS, "", ""},
        {"http://example.com/u", true, LocationProblem::notHTTPS, "", ""},
        {"ftp://example.com/u", true, LocationProblem::notHTTPS, "", ""},
        // A host stores no folder named "", "." or "..": the upload would be refused or land elsewhere.
        {"https://updates.example.com/tally/./", false, LocationProblem::unresolvedPath, "", ""},
        {"https://updates.example.com/x/../tally/", false, LocationProblem::unresolvedPath, "", ""},
        {"https://updates.example.com/x/%2E%2e/tally/", false, LocationProblem::unresolvedPath, "", ""},
        {"https://updates.example.com/x/%2e", false, LocationProblem::unresolvedPath, "", ""},
        {"https://updates.example.com/tally//beta/", false, LocationProblem::unresolvedPath, "", ""},
        {"https://updates.example.com//tally/", false, LocationProblem::unresolvedPath, "", ""},
        {"https://updates.example.com/tally/../appcast.xml", false, LocationProblem::unresolvedPath, "", ""},
        {"https://updates.example.com/..tally./", false, std::nullopt, "https://updates.example.com/..tally./",
         "https://updates.example.com/..tally./appcast.xml"},
        {"HTTPS://example.com/u", false, std::nullopt, "HTTPS://example.com/u/", "HTTPS://example.com/u/appcast.xml"},
        {"  https://example.com/updates  ", false, std::nullopt, "https://example.com/updates/",
         "https://example.com/updates/appcast.xml"},
        {"https://example.com/feeds/Beta.XML", false, std::nullopt, "https://example.com/feeds/",
         "https://example.com/feeds/Beta.XML"},
        {"https://example.com", false, std::nullopt, "https://example.com/", "https://example.com/appcast.xml"},
    };
    for (const auto& c : cases) {
        const auto result = UploadLocation::parse(c.typed, c.allowLocalHTTP);
        if (c.problem) {
            // Checked before std::get, which throws if the result holds the other alternative. The
            // assertion stops the test with the typed text instead.
            ASSERT_TRUE(std::holds_alternative<LocationProblem>(result)) << c.typed;
            EXPECT_EQ(std::get<LocationProblem>(result), *c.problem) << c.typed;
            continue;
        }
        ASSERT_TRUE(std::holds_alternative<UploadLocation>(result)) << c.typed;
        const auto& location = std::get<UploadLocation>(result);
        EXPECT_EQ(location.folder.text(), c.folder) << c.typed;
        // A freshly parsed location downloads from the folder it uploads to.
        EXPECT_EQ(location.downloadPrefix.text(), c.folder) << c.typed;
        EXPECT_EQ(location.feedURL.text(), c.feed) << c.typed;
    }
}

TEST(UploadLocationTest, AppcastFilenameNeverNamesAPlaceOutsideTheFolder) {
    // The last path component is decoded first and judged afterwards. "my%20feed.xml" gives "my
    // feed.xml", but "a%2Fb.xml" would turn into a path of two parts and "%2E%2E" into the parent
    // folder, so both fall back to "appcast.xml". An empty name, a single dot and a name with a
    // null character do the same.
    const std::vector<std::pair<std::string, std::string>> cases{
        {"https://example.com/feeds/Beta.XML", "Beta.XML"},
        {"https://example.com/feeds/my%20feed.xml", "my feed.xml"},
        {"https://example.com/", "appcast.xml"},
        {"https://example.com/feeds/..", "appcast.xml"},
        {"https://example.com/feeds/%2E%2E", "appcast.xml"},
        {"https://example.com/feeds/.", "appcast.xml"},
        {"https://example.com/feeds/a%2Fb.xml", "appcast.xml"},
        {"https://example.com/feeds/a%00.xml", "appcast.xml"},
    };
    const auto folder = *Url::parse("https://example.com/");
    for (const auto& [feed, expected] : cases) {
        // Built by hand because parse() refuses paths with dot components, and the file name has
        // to hold up even for a feed address that never went through it.
        const UploadLocation location{folder, *Url::parse(feed), folder};
        EXPECT_EQ(location.appcastFilename(), expected) << feed;
    }
}

TEST(UploadLocationTest, EnclosureAddresses) {
    // The prefix has no closing slash, so the results also show that one is put in before the file
    // name.
    const auto prefix = *Url::parse("https://cdn.example.com/dl");
    const UploadLocation location{prefix, *Url::parse("https://cdn.example.com/appcast.xml"), prefix};
    EXPECT_EQ(location.enclosureURL("My App 1.0.zip").text(), "https://cdn.example.com/dl/My%20App%201.0.zip");
    // Characters with a meaning in an address are escaped, the percent sign included. An unescaped
    // "/" would add a folder, and "?" or "#" would cut the name short.
    EXPECT_EQ(location.enclosureURL("a/b?c#d%e.zip").text(), "https://cdn.example.com/dl/a%2Fb%3Fc%23d%25e.zip");
    // Letters outside ASCII are escaped byte by byte from UTF-8, so "é" becomes the two escapes
    // %C3%A9.
    EXPECT_EQ(location.enclosureURL("Café.zip").text(), "https://cdn.example.com/dl/Caf%C3%A9.zip");
}

TEST(UploadLocationTest, FolderAndFeedForms) {
    // The folder is what remains after the feed's file name is cut off, with the slash kept. The
    // feed address itself stays unchanged.
    const auto forFeed = UploadLocation::forFeedURL(*Url::parse("https://example.com/a/feed.xml"));
    EXPECT_EQ(forFeed.folder.text(), "https://example.com/a/");
    EXPECT_EQ(forFeed.feedURL.text(), "https://example.com/a/feed.xml");
    // Applying it to an address that already ends in a slash must not add a second one, since "//"
    // is refused as a folder.
    EXPECT_EQ(UploadLocation::withTrailingSlash(*Url::parse("https://example.com/a/")).text(),
              "https://example.com/a/");
    EXPECT_EQ(UploadLocation::withTrailingSlash(*Url::parse("https://example.com/a")).text(), "https://example.com/a/");
}

} // namespace
} // namespace qm::testing
