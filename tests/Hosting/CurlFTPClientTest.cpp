// The FTP client's own rules, over a scripted curl runner: checks before any run, the argument lists, the
// configuration line, addresses and the meaning of curl's exit statuses.
#include "Hosting/CurlFTPClient.hpp"
#include "Hosting/ScriptedCurlRunner.hpp"

#include <gtest/gtest.h>

#include <atomic>

namespace qm {
namespace {

using testing::ScriptedCurlRunner;
using Security = FTPUploadSettings::Security;
using namespace std::string_literals;

// Hands out one fixed login and counts how often it is asked for, so a test can prove that a check
// failed before the login was fetched.
class CountingLogin final : public FTPLoginProviding {
public:
    explicit CountingLogin(FTPLogin login) : login_(std::move(login)) {}
    FTPLogin loadLogin() override {
        ++loads;
        return login_;
    }
    std::atomic<int> loads{0};

private:
    FTPLogin login_;
};

class CurlFTPClientTest : public ::testing::Test {
protected:
    // Each call puts a fresh CountingLogin into `login`, so its count starts at zero and belongs
    // to the newest client. The runner is shared by every client a test makes and collects the
    // calls of them all.
    CurlFTPClient client(std::string server = "ftp.example.com", std::optional<int> port = std::nullopt,
                         Security security = Security::tls, FTPLogin credentials = {"me", "pw"}) {
        login = std::make_shared<CountingLogin>(std::move(credentials));
        return CurlFTPClient(std::move(server), port, security, login, runner);
    }

    std::shared_ptr<ScriptedCurlRunner> runner = std::make_shared<ScriptedCurlRunner>();
    std::shared_ptr<CountingLogin> login;
};

// Compares the whole error, not just its type. An operation that returns normally is recorded as a
// failure, and an exception of another type is not caught here, so GoogleTest reports it as the
// test's own failure.
template <class F> void expectFTPError(F&& f, const FTPError& expected) {
    try {
        f();
        ADD_FAILURE() << "no error, expected " << expected.what();
    } catch (const FTPError& error) {
        EXPECT_EQ(error, expected) << error.what();
    }
}

TEST_F(CurlFTPClientTest, UnusableServersAndPortsFailBeforeTheLoginIsFetched) {
    // The ports lie just outside the valid range on both sides: 0, and 65536, one more than the
    // 16-bit maximum of 65535. The names fail for a space, a slash, being empty and a letter
    // outside ASCII.
    const std::vector<std::pair<std::string, std::optional<int>>> cases{
        {"ftp example.com", std::nullopt},
        {"ftp.example.com/x", std::nullopt},
        {"", std::nullopt},
        {"ftp.example.com", 0},
        {"ftp.example.com", 65536},
        {"ftp.exämple.com", std::nullopt},
    };
    for (const auto& [server, port] : cases) {
        auto c = client(server, port);
        expectFTPError([&] { c.listFolder("", {}); }, FTPError::settingsInvalid());
        EXPECT_EQ(login->loads, 0) << server;
    }
    EXPECT_TRUE(runner->calls().empty());
}

TEST_F(CurlFTPClientTest, UnusableLoginsNeverReachCurl) {
    // curl splits "user:password" at the first colon, so the user "me:you" with the password "pw"
    // would log in as "me" with the password "you:pw". That is why a colon in the user name is
    // refused before any run.
    auto colon = client("h", std::nullopt, Security::tls, {"me:you", "pw"});
    expectFTPError([&] { colon.listFolder("", {}); }, FTPError::settingsInvalid());
    auto empty = client("h", std::nullopt, Security::tls, {"", "pw"});
    expectFTPError([&] { empty.listFolder("", {}); }, FTPError::settingsInvalid());
    // The `s` suffix keeps the NUL inside the string. Without it the literal would end there, and
    // this case would try the ordinary password "nul", which has nothing wrong with it.
    const std::vector<std::string> passwords{"line\nbreak", "carriage\rreturn", "nul\0x"s, "bidi\u202Eoverride"};
    for (const std::string& password : passwords) {
        auto c = client("h", std::nullopt, Security::tls, {"me", password});
        expectFTPError([&] { c.listFolder("", {}); }, FTPError::passwordUnusable());
    }
    EXPECT_TRUE(runner->calls().empty());
}

// Listing, size, upload and download are all tried, because each of them puts a path into an
// address or an FTP command. "." is refused like "..", and so is a folder that consists of ".."
// alone.
TEST_F(CurlFTPClientTest, ControlCharactersAndClimbingSegmentsInPathsFailBeforeAnyRun) {
    auto c = client();
    expectFTPError([&] { c.listFolder("releases/../../etc", {}); }, FTPError::settingsInvalid());
    expectFTPError([&] { c.listFolder("a/./b", {}); }, FTPError::settingsInvalid());
    expectFTPError([&] { c.fileSize(FTPPath("up", ".."), {}); }, FTPError::settingsInvalid());
    // A name that would end the RNTO command and start another one.
    expectFTPError([&] { c.upload("/dev/null", FTPPath("up", "x.zip\r\nDELE index.html"), 0, false, {}, {}); },
                   FTPError::settingsInvalid());
    expectFTPError([&] { c.download(FTPPath("u\np", "a"), 10, {}); }, FTPError::settingsInvalid());
    EXPECT_TRUE(runner->calls().empty());
}

TEST_F(CurlFTPClientTest, TheLoginIsOneEscapedConfigurationLine) {
    // Two layers of escaping meet here. The password a"b\c has to reach curl as a\"b\\c inside the
    // quotes, and the C++ literal escapes that once more. The final newline ends the configuration
    // line.
    EXPECT_EQ(CurlFTPClient::configLine({"me", "a\"b\\c"}), "user = \"me:a\\\"b\\\\c\"\n");
    EXPECT_EQ(CurlFTPClient::escapeConfigValue("\t\n\v\r\"\\ é"), "\\t\\n\\v\\r\\\"\\\\ é");

    auto c = client("h", std::nullopt, Security::tls, {"me", "p\"w\\d"});
    runner->answer(0);
    c.listFolder("", {});
    const auto calls = runner->calls();
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].config, "user = \"me:p\\\"w\\\\d\"\n");
    // The arguments of a running process can be read through the process list, so the password may
    // travel only in the configuration text.
    for (const auto& argument : calls[0].arguments)
        EXPECT_EQ(argument.find("p\"w"), std::string::npos);
}

TEST_F(CurlFTPClientTest, ArgumentsStartWithTheFixedOnesThenTLSThenTheCertificate) {
    // curl skips its default configuration file only if -q is the very first argument. "--config
    // -" makes it read the login line from standard input. The last four give up on a transfer
    // that stays below 1 byte per second for 60 seconds.
    const std::vector<std::string> fixed{"-q", "--config",      "-", "--show-error", "--globoff", "--connect-timeout",
                                         "20", "--speed-limit", "1", "--speed-time", "60"};
    auto plain = client("h", std::nullopt, Security::none);
    EXPECT_EQ(plain.arguments({"x"}), [&] {
        auto v = fixed;
        v.push_back("x");
        return v;
    }());
    auto secure = client("h", std::nullopt, Security::tls);
    secure.caCertificate = "/certs/ca.pem";
    auto expected = fixed;
    // --ssl-reqd makes curl fail instead of going on unencrypted when the server offers no TLS.
    // The next options set 1.2 as both the lowest and the highest version. What the caller passes,
    // here "x", stays at the end.
    expected.insert(expected.end(), {"--ssl-reqd", "--tlsv1.2", "--tls-max", "1.2", "--cacert", "/certs/ca.pem", "x"});
    EXPECT_EQ(secure.arguments({"x"}), expected);
}

TEST_F(CurlFTPClientTest, AddressesEncodeEverySegmentAndStartFromTheTopForAbsoluteFolders) {
    auto c = client("ftp.example.com");
    EXPECT_EQ(c.url("public_html/updates", "My App 1.0.zip"),
              "ftp://ftp.example.com/public_html/updates/My%20App%201.0.zip");
    // The path of an FTP address counts from the login's folder, so the leading slash of an
    // absolute folder has to be written as %2F. Otherwise /var/www would be looked up below that
    // folder.
    EXPECT_EQ(c.url("/var/www", ""), "ftp://ftp.example.com/%2Fvar/www/");
    EXPECT_EQ(c.url("", ""), "ftp://ftp.example.com/");
    EXPECT_EQ(c.url("/", "a"), "ftp://ftp.example.com/%2F/a");
    // The outer spaces and the empty segment between the two slashes disappear, and é becomes its
    // two UTF-8 bytes, %C3%A9. The semicolon needs encoding because an FTP address may end in a
    // ";type=" part.
    EXPECT_EQ(c.url(" a//b/ ", "x;y#z?%é[1]"), "ftp://ftp.example.com/a/b/x%3By%23z%3F%25%C3%A9%5B1%5D");
    EXPECT_EQ(c.url("", "-._~!$&'()*+,=@:"), "ftp://ftp.example.com/-._~!$&'()*+,=@%3A");
    auto withPort = client("h", 2121);
    EXPECT_EQ(withPort.url("up", "f"), "ftp://h:2121/up/f");
}

TEST_F(CurlFTPClientTest, ExitStatusesMapToErrors) {
    auto c = client("ftp.example.com", 2121);
    const FTPPath path("up", "App.zip");
    // The text says 99 in every row, so the kind of error can only come from the status argument.
    // The text supplies just the words after the bracket.
    const std::string error = "curl: (99) the message\n";
    // The names come from different places: 9 uses the folder argument as it was passed, 21 and 25
    // the whole remote path, 26 the file's name, and the TLS and login rows the server without its
    // port 2121.
    const std::vector<std::pair<std::int32_t, FTPError>> table{
        {6, FTPError::network("the message")},
        {7, FTPError::network("the message")},
        {28, FTPError::network("the message")},
        {52, FTPError::network("the message")},
        {55, FTPError::network("the message")},
        {56, FTPError::network("the message")},
        {9, FTPError::folderUnavailable(" up ")},
        {21, FTPError::renameRefused("up/App.zip")},
        {25, FTPError::writeRefused("up/App.zip")},
        {26, FTPError::unreadable("The release folder's copy of App.zip")},
        {35, FTPError::tlsFailed("ftp.example.com", "the message")},
        {51, FTPError::tlsFailed("ftp.example.com", "the message")},
        {60, FTPError::certificateUntrusted("ftp.example.com", "the message")},
        {77, FTPError::certificateUntrusted("ftp.example.com", "the message")},
        {91, FTPError::tlsFailed("ftp.example.com", "the message")},
        {64, FTPError::tlsUnavailable("ftp.example.com")},
        {67, FTPError::loginRefused("ftp.example.com")},
        {63, FTPError::failed(63, "the message")},
        {78, FTPError::failed(78, "the message")},
    };
    for (const auto& [status, expected] : table)
        EXPECT_EQ(c.errorForStatus(status, error, path, "App.zip", " up "), expected) << status;
    // With no text to quote, the status number itself becomes the message.
    EXPECT_EQ(c.errorForStatus(6, "", path, "App.zip", "up"), FTPError::network("curl error 6"));
    // curl's 60 is also a certificate for another name: then the name is what to change.
    const std::string otherName = "SSL: no alternative certificate subject name matches target host name 'h'";
    EXPECT_EQ(c.errorForStatus(60, "curl: (60) " + otherName + "\n", path, "App.zip", "up"),
              FTPError::tlsFailed("ftp.example.com", otherName));
}

TEST_F(CurlFTPClientTest, AListingIsCutAtTheChunkThatReachesFourMebibytes) {
    auto c = client();
    // The first chunk has 3,145,728 bytes and the second 3 + 1,048,576 + 1 = 1,048,580, together
    // 4,194,308 and so just over the limit of 4,194,304. The chunk that crosses the limit is kept
    // whole and "late" is dropped, which leaves three names.
    const std::string first(3 << 20, 'a');
    const std::string second = "\nb\n" + std::string(1 << 20, 'c') + "\n";
    runner->answer(0, {}, {first, second, "late\n"});
    const auto names = c.listFolder("up", {});
    ASSERT_TRUE(names);
    ASSERT_EQ(names->size(), 3u);
    EXPECT_EQ((*names)[1], "b");
    const auto arguments = runner->calls()[0].arguments;
    EXPECT_EQ(std::vector<std::string>(arguments.end() - 7, arguments.end()),
              (std::vector<std::string>{"--silent", "--list-only", "--max-filesize", "4194304", "--max-time", "120",
                                        "ftp://ftp.example.com/up/"}));
}

TEST_F(CurlFTPClientTest, AReplaceMovesTheLiveFileAsideAndDeletesItAfter) {
    auto c = client("h", std::nullopt, Security::none);
    // Status 21 means that the server refused the rename. Because the call allows replacing, that
    // starts a second run instead of ending in an error.
    runner->answer(21, "curl: (21) QUOT string not accepted: RNTO appcast.xml\n");
    runner->answer(0);
    c.upload("/tmp/appcast.xml", FTPPath("/srv/up", "appcast.xml"), 10, true, {}, {});
    const auto calls = runner->calls();
    ASSERT_EQ(calls.size(), 2u);
    // `n` must not be larger than the vector, or the start would lie before its first element.
    const auto tail = [](const std::vector<std::string>& v, std::size_t n) {
        return std::vector<std::string>(v.end() - static_cast<std::ptrdiff_t>(n), v.end());
    };
    // The minus in front of a -Q command makes curl send it after the transfer, when it is already
    // in the target folder. Bare names are therefore enough.
    EXPECT_EQ(tail(calls[0].arguments, 9),
              (std::vector<std::string>{"-#", "--ftp-create-dirs", "-T", "/tmp/appcast.xml",
                                        "ftp://h/%2Fsrv/up/.appcast.xml.quillmark-upload", "-Q",
                                        "-RNFR .appcast.xml.quillmark-upload", "-Q", "-RNTO appcast.xml"}));
    // These commands run before curl changes folder, so they carry full paths. The asterisk lets
    // curl go on if that command fails, as when no old copy is left over. The other commands stop
    // the run, so the last DELE is reached only once the new file has the live name.
    EXPECT_EQ(
        tail(calls[1].arguments, 15),
        (std::vector<std::string>{"--silent", "-I", "ftp://h/", "-Q", "*DELE /srv/up/.appcast.xml.quillmark-old", "-Q",
                                  "RNFR /srv/up/appcast.xml", "-Q", "RNTO /srv/up/.appcast.xml.quillmark-old", "-Q",
                                  "RNFR /srv/up/.appcast.xml.quillmark-upload", "-Q", "RNTO /srv/up/appcast.xml", "-Q",
                                  "*DELE /srv/up/.appcast.xml.quillmark-old"}));
}

TEST_F(CurlFTPClientTest, UploadProgressFollowsCurlsProgressBar) {
    auto c = client();
    // Both redraws arrive in one piece and only the last one counts. Half of 1001 is 500.5, which
    // is reported as 500, and nothing is reported for the 25%.
    runner->answer(0, "###### 25.0%\r############ 50.0%\r");
    std::vector<std::int64_t> reports;
    c.upload("/tmp/x", FTPPath("", "x"), 1001, false, [&](std::int64_t sent) { reports.push_back(sent); }, {});
    EXPECT_EQ(reports, std::vector<std::int64_t>{500});
}

// No answer is scripted, since the client has to notice the stop before it starts curl. A stopped
// listing gives the same network error as a stopped upload.
TEST_F(CurlFTPClientTest, AStopBeforeARunStartsNoRun) {
    auto c = client();
    std::stop_source stop;
    stop.request_stop();
    expectFTPError([&] { c.listFolder("", stop.get_token()); }, FTPError::network(FTPError::uploadStopped));
    EXPECT_TRUE(runner->calls().empty());
}

} // namespace
} // namespace qm
