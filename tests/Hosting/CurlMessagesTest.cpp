/*
 * Checks how curl's text output is turned into values: an error message, a progress fraction, the
 * names in a folder and a file size. The tests pass literal text straight to the parsing
 * functions, so neither a curl process nor a server takes part. Messages and progress bar reach
 * the client mixed in one stream, which is why the cases for both contain pieces of the other.
 */
#include "Hosting/CurlMessages.hpp"
#include "Hosting/CurlFTPClient.hpp"

#include <gtest/gtest.h>

namespace qm {
namespace {

TEST(CurlMessagesTest, ErrorMessageIsTheLastCurlLineElseTheLastLineThatIsNotProgress) {
    const std::vector<std::pair<std::string, std::string>> cases{
        {"curl: (67) Access denied: 530 Login incorrect.\n", "Access denied: 530 Login incorrect."},
        {"curl: (6) first\nwarning\ncurl: (7) second  \n", "second"},
        {"curl: (67)\n", ""},
        {"curl: (no bracket\nsomething else\n", "something else"}, // a "curl: (" line without ")" ends that search
        {"Warning: odd\r######## 45.6%\r######## 52.0%", "Warning: odd"},
        {"######## 45.6%\r######## 100.0%\r", ""},
        {"\t curl: (9) Server denied you to change to the given directory \r\n",
         "Server denied you to change to the given directory"},
        {"first\u2028last line\u2029", "last line"},
        // curl writes its error right after the last redraw of the progress bar, on the same line.
        {"\r#### 45.6%\r######## 100.0%curl: (56) response reading failed (errno: 115)\n",
         "response reading failed (errno: 115)"},
        {"######## 100.0%curl: (28) FTP response timeout\nwarning after\n", "FTP response timeout"},
        {"######## 52.0%curl: (56)\n", ""},
        {"", ""},
    };
    for (const auto& [text, message] : cases)
        EXPECT_EQ(curlErrorMessage(text), message) << text;
}

TEST(CurlMessagesTest, ProgressFractionIsTheLastPercentageInTheChunk) {
    // The last percentage wins, so 45.6% followed by 52.0% gives 0.52, and an error line after it
    // changes nothing. Values outside 0 to 100 and "nan" give no fraction instead of being
    // clamped.
    const std::vector<std::pair<std::string, std::optional<double>>> cases{
        {"####### 45.6%\r########## 52.0%", 0.52},
        {"################ 100.0%", 1.0},
        {"#=#=#  0.0%", 0.0},
        {"### 100.1%", std::nullopt},
        {"### -1%", std::nullopt},
        {"no percentage here", std::nullopt},
        {"### nan%", std::nullopt},
        {"### 12.5%\rcurl: (25) failed\n", 0.125},
        {"%", std::nullopt},
    };
    for (const auto& [chunk, fraction] : cases) {
        const auto got = curlProgressFraction(chunk);
        ASSERT_EQ(got.has_value(), fraction.has_value()) << chunk;
        if (got) {
            EXPECT_DOUBLE_EQ(*got, *fraction) << chunk;
        }
    }
}

TEST(CurlMessagesTest, ListingsGiveBareNames) {
    // CRLF and LF both end a line and blank lines are dropped. Only the last path segment stays,
    // so "sub/dir/" gives "dir".
    EXPECT_EQ(CurlFTPClient::listedNames("a.zip\r\nb c.zip\r\n\r\n/srv/www/app/appcast.xml\nsub/dir/\n"),
              (std::vector<std::string>{"a.zip", "b c.zip", "appcast.xml", "dir"}));
    EXPECT_EQ(CurlFTPClient::listedNames(""), std::vector<std::string>{});
}

TEST(CurlMessagesTest, ContentLengthIsReadFromTheFirstSizeLineInAnyCase) {
    EXPECT_EQ(CurlFTPClient::contentLength("Last-Modified: x\r\nContent-Length: 1234\r\nAccept-ranges: bytes\r\n"),
              1234);
    EXPECT_EQ(CurlFTPClient::contentLength("CONTENT-LENGTH:\t77 \n"), 77);
    // The largest value that fits into 64 signed bits is still read. The 20-digit number below
    // overflows and gives nothing, as does "12x", which is not cut down to 12.
    EXPECT_EQ(CurlFTPClient::contentLength("content-length: 9223372036854775807\r\n"), INT64_MAX);
    EXPECT_EQ(CurlFTPClient::contentLength("Accept-ranges: bytes\r\n"), std::nullopt);
    EXPECT_EQ(CurlFTPClient::contentLength("Content-Length: 12x\r\n"), std::nullopt);
    EXPECT_EQ(CurlFTPClient::contentLength("Content-Length: 99999999999999999999\r\n"), std::nullopt);
}

} // namespace
} // namespace qm
