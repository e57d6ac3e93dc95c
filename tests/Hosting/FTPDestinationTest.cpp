// The FTP destination, uploader and connection check over a recording client and over the simulated FTP host.
#include "Hosting/FTPDestination.hpp"
#include "Hosting/FTPConnectionCheck.hpp"
#include "Hosting/FTPUploader.hpp"
#include "Hosting/SimulatedFTP.hpp"
#include "Platform/Concurrency/Clock.hpp"
#include "Platform/Files/Files.hpp"
#include "fakes/Thrown.hpp"
#include "fakes/VisualOrder.hpp"

#include <gtest/gtest.h>

#include <map>

namespace qm {
namespace {

namespace fs = std::filesystem;
using Kind = UploadFile::Kind;

// The text has to be a valid address, since the result of parsing is dereferenced without a check.
Url addressOf(std::string_view text) {
    return *Url::parse(text);
}

// The prefix fills the first and third address and the feed stands between them. All three have
// the same type, so a swapped order would still compile.
UploadLocation location(std::string_view feed, std::string_view prefix) {
    return UploadLocation{addressOf(prefix), addressOf(feed), addressOf(prefix)};
}

// The default local file is enough where the client under test ignores the contents; tests that
// really transfer something pass a staged file.
UploadFile fileAt(Kind kind, std::string_view servedAt, fs::path local = "/dev/null") {
    return UploadFile{kind, std::move(local), addressOf(servedAt), std::nullopt};
}

// A latest or feed folder left out here means that those files go to the archive folder, as the
// cases for remotePath show.
FTPUploadSettings settings(std::string archive, std::optional<std::string> latest = std::nullopt,
                           std::optional<std::string> feed = std::nullopt) {
    FTPUploadSettings s;
    s.server = "ftp.example.com";
    s.user = "me";
    s.archiveFolder = std::move(archive);
    s.latestFolder = std::move(latest);
    s.feedFolder = std::move(feed);
    return s;
}

/// An FTP client that answers from maps and records what it was asked.
class RecordingClient final : public FTPClient {
public:
    // A missing key and a stored nullopt both mean that the folder doesn't exist. An empty list is
    // a folder that exists and holds no files.
    std::map<std::string, std::optional<std::vector<std::string>>> listings;
    // Keyed by the path's description, such as "up/App.zip". A missing key means no such file,
    // while a default FTPRemoteFile is a file whose size the server doesn't tell.
    std::map<std::string, FTPRemoteFile> sizes;
    std::map<std::string, std::optional<std::string>> digests;
    // Every request as text, in order. Tests compare the whole list, so a request too many fails
    // them just like a missing one.
    std::vector<std::string> calls;

    std::optional<std::vector<std::string>> listFolder(const std::string& folder, std::stop_token) override {
        calls.push_back("list " + folder);
        auto it = listings.find(folder);
        return it == listings.end() ? std::nullopt : it->second;
    }
    std::optional<FTPRemoteFile> fileSize(const FTPPath& path, std::stop_token) override {
        calls.push_back("size " + path.description());
        auto it = sizes.find(path.description());
        return it == sizes.end() ? std::nullopt : std::optional(it->second);
    }
    std::optional<std::string> download(const FTPPath& path, std::int64_t maxBytes, std::stop_token) override {
        calls.push_back("download " + path.description() + " " + std::to_string(maxBytes));
        // operator[] inserts an empty entry for an unknown path, so a download without a prepared
        // digest answers nullopt, the same as a file above the limit.
        return digests[path.description()];
    }
    void upload(const fs::path&, const FTPPath& path, std::int64_t size, bool replacing, const FTPProgress&,
                std::stop_token) override {
        calls.push_back("upload " + path.description() + " " + std::to_string(size) + (replacing ? " replacing" : ""));
    }
};

TEST(FTPDestinationTest, EachFileGoesToItsKindsFolderBelowItsBaseAddress) {
    const auto client = std::make_shared<RecordingClient>();
    const auto sameFolder = location("https://updates.example.com/app/appcast.xml", "https://updates.example.com/app/");
    // Feed and downloads are on different hosts here, so a feed measured against the download
    // prefix would have no place at all.
    const auto split = location("https://example.com/feeds/beta/app.xml", "https://dl.example.com/files/");
    struct Case {
        FTPDestination destination;
        UploadFile file;
        FTPPath expected;
    };
    // What follows the base address is decoded and appended to the kind's folder. Below "/files/",
    // "my%20app/v2/My%20App.zip" with the folder "www/dl" gives the folder "www/dl/my app/v2" and
    // the name "My App.zip".
    const std::vector<Case> cases{
        {{client, settings("public_html/app"), sameFolder},
         fileAt(Kind::archive, "https://updates.example.com/app/App-1.0.zip"),
         FTPPath("public_html/app", "App-1.0.zip")},
        {{client, settings("public_html/app"), sameFolder},
         fileAt(Kind::latest, "https://updates.example.com/app/App-latest.zip"),
         FTPPath("public_html/app", "App-latest.zip")},
        {{client, settings("public_html/app"), sameFolder},
         fileAt(Kind::feed, "https://updates.example.com/app/appcast.xml"),
         FTPPath("public_html/app", "appcast.xml")},
        // The feed counts from its own folder, not from the download prefix.
        {{client, settings("/srv/files", "/srv/latest", "/srv/feeds"), split},
         fileAt(Kind::feed, "https://example.com/feeds/beta/app.xml"),
         FTPPath("/srv/feeds", "app.xml")},
        {{client, settings("/srv/files", "/srv/latest", std::nullopt), split},
         fileAt(Kind::feed, "https://example.com/feeds/beta/app.xml"),
         FTPPath("/srv/files", "app.xml")},
        {{client, settings("/srv/files", "/srv/latest"), split},
         fileAt(Kind::latest, "https://dl.example.com/files/App-latest.zip"),
         FTPPath("/srv/latest", "App-latest.zip")},
        // Two folders below the base, a space encoded in one of them.
        {{client, settings("www/dl"), split},
         fileAt(Kind::archive, "https://dl.example.com/files/my%20app/v2/My%20App.zip"),
         FTPPath("www/dl/my app/v2", "My App.zip")},
        {{client, settings(""), split},
         fileAt(Kind::archive, "https://dl.example.com/files/App.zip"),
         FTPPath("", "App.zip")},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.destination.remotePath(c.file), c.expected) << c.file.servedAt.text();
        // Has no result to compare: a place that is refused throws, and that fails the test.
        c.destination.checkPlacement(c.file);
    }
}

TEST(FTPDestinationTest, AFileOutsideItsBaseHasNoPlace) {
    const FTPDestination destination{std::make_shared<RecordingClient>(), settings("up"),
                                     location("https://h.example.com/app/appcast.xml", "https://h.example.com/app/")};
    // The ways out of the base: a neighbouring folder, the same path on another host, dot segments
    // hidden as %2E in either case, and an encoded slash, which would turn the single name
    // a%2Fb.zip into the path a/b.zip once decoded.
    for (std::string address : {"https://h.example.com/other/App.zip", "https://evil.example.com/app/App.zip",
                                "https://h.example.com/app/%2E%2E/%2E%2E/App.zip",
                                "https://h.example.com/app/a%2Fb.zip", "https://h.example.com/app/x/%2e/App.zip"}) {
        EXPECT_EQ(fakes::thrown<FTPError>([&] { destination.checkPlacement(fileAt(Kind::archive, address)); }),
                  FTPError::outsideFolders(address));
        // There is no remote path to name for such a file, so the error falls back to the last
        // part of its address.
        EXPECT_EQ(destination.makeDiffersError(fileAt(Kind::archive, address)),
                  FTPError::fileDiffers(addressOf(address).lastPathComponent()));
    }
}

TEST(FTPDestinationTest, WhatIsAlreadyThereIsDownloadedOnlyWhenTheSizeCouldMatch) {
    auto client = std::make_shared<RecordingClient>();
    const FTPDestination destination{client, settings("up"),
                                     location("https://h.example.com/appcast.xml", "https://h.example.com/")};
    const FileDigest digest{std::string(64, 'a'), 100};
    const auto archive = fileAt(Kind::archive, "https://h.example.com/App.zip");

    EXPECT_EQ(destination.findHostedFile(archive, digest, {}), std::nullopt);
    client->sizes["up/App.zip"] = FTPRemoteFile{99};
    // 99 bytes against the local 100 already prove a difference, so nothing is downloaded and the
    // digest stays empty.
    EXPECT_EQ(destination.findHostedFile(archive, digest, {}), (HostedFile{99, std::nullopt}));
    client->sizes["up/App.zip"] = FTPRemoteFile{100};
    client->digests["up/App.zip"] = std::string(64, 'b');
    // With equal sizes only the contents can decide. The digest found is returned even though it
    // differs from the local one; judging it is left to the caller.
    EXPECT_EQ(destination.findHostedFile(archive, digest, {}), (HostedFile{100, std::string(64, 'b')}));
    client->sizes["up/App.zip"] = FTPRemoteFile{};
    // The server gives no size this time, so the file has to be downloaded. A digest that comes
    // back is reported together with the local size of 100.
    EXPECT_EQ(destination.findHostedFile(archive, digest, {}), (HostedFile{100, std::string(64, 'b')}));
    client->digests["up/App.zip"] = std::nullopt; // larger than the local file
    // The download may take at most the local size, 100 bytes. An empty answer means that the
    // hosted file is longer, which is enough to call it different without knowing its digest.
    EXPECT_EQ(fakes::thrown<FTPError>([&] { destination.findHostedFile(archive, digest, {}); }),
              FTPError::fileDiffers("up/App.zip"));
    // Five size requests but only three downloads: the first two rounds, with no file and with 99
    // bytes, end after the size.
    EXPECT_EQ(client->calls,
              (std::vector<std::string>{"size up/App.zip", "size up/App.zip", "size up/App.zip",
                                        "download up/App.zip 100", "size up/App.zip", "download up/App.zip 100",
                                        "size up/App.zip", "download up/App.zip 100"}));
}

TEST(FTPDestinationTest, OnlyTheLatestCopyAndTheFeedMayReplace) {
    auto client = std::make_shared<RecordingClient>();
    const FTPDestination destination{client, settings("up"),
                                     location("https://h.example.com/appcast.xml", "https://h.example.com/")};
    const FileDigest digest{std::string(64, 'a'), 7};
    destination.upload(fileAt(Kind::archive, "https://h.example.com/App.zip"), digest, {}, {});
    destination.upload(fileAt(Kind::latest, "https://h.example.com/App-latest.zip"), digest, {}, {});
    destination.upload(fileAt(Kind::feed, "https://h.example.com/appcast.xml"), digest, {}, {});
    // The archive goes up without permission to replace, so a server that refuses to rename onto
    // an existing file ends its upload with an error. For the other two the client may then move
    // the live file aside.
    EXPECT_EQ(client->calls, (std::vector<std::string>{"upload up/App.zip 7", "upload up/App-latest.zip 7 replacing",
                                                       "upload up/appcast.xml 7 replacing"}));
    const auto file = fileAt(Kind::archive, "https://h.example.com/App.zip");
    // The errors about the local file give its bare name, while the one about a difference gives
    // the path on the server, where the other file is.
    EXPECT_EQ(destination.makeUnreadableError(file), FTPError::unreadable("App.zip in the release folder"));
    EXPECT_EQ(destination.makeChangedError(file), FTPError::fileChanged("App.zip"));
    EXPECT_EQ(destination.makeDiffersError(file), FTPError::fileDiffers("up/App.zip"));
}

TEST(FTPConnectionCheckTest, ListsEachFolderOnceAndWordsTheResult) {
    RecordingClient client;
    client.listings["up"] = std::vector<std::string>{"a.zip"};
    client.listings["/feeds"] = std::vector<std::string>{};
    // " up/ " and "up" are the same folder once spaces and the trailing slash are gone, so it is
    // listed and counted only once.
    const auto check = FTPConnectionCheck::run(client, settings(" up/ ", "up", "/feeds"));
    EXPECT_EQ(client.calls, (std::vector<std::string>{"list up", "list /feeds"}));
    EXPECT_EQ(check.summary("ftp.example.com:2121"),
              "Connected to ftp.example.com:2121. up has 1 file. /feeds has 0 files.");

    RecordingClient empty;
    // An empty folder name stands for the folder the login starts in. Nothing is prepared for it,
    // so the listing comes back as missing, which the check words as a normal first use and not as
    // a failure.
    const auto fresh = FTPConnectionCheck::run(empty, settings("", "", std::nullopt));
    EXPECT_EQ(empty.calls, std::vector<std::string>{"list "});
    EXPECT_EQ(fresh.summary("h"), "Connected to h. The login's own folder isn't there yet; the first upload makes it.");

    // A folder or server named in Hebrew, or holding RIGHT-TO-LEFT OVERRIDE, turns none of the sentence around it.
    for (const std::string name : {"\u05E2\u05D3\u05DB\u05D5\u05E0\u05D9\u05DD 2", "up\u202Edates"}) {
        const auto summaryWith = [&](const std::string& named) {
            RecordingClient client;
            client.listings["www/" + named] = std::vector<std::string>{"a.zip"};
            return FTPConnectionCheck::run(client, settings("www/" + named)).summary(named);
        };
        // The expected order is built from the same summary made for the plain word NAME, so the
        // comparison covers the text around the name and follows any change in its wording.
        EXPECT_EQ(testing::visualOrder(summaryWith(name)), testing::expectedOrder(summaryWith("NAME"), "NAME", name))
            << name;
    }
}

// Runs the uploader against simulated servers that keep their files below "servers/<server name>"
// in the temporary folder. Tests can read the outcome from disk, and a later uploader finds what
// an earlier one left there.
class FTPUploaderTest : public ::testing::Test {
protected:
    fs::path staged(const std::string& name, const std::string& contents) {
        files::writeAtomically(folder.path() / name, contents);
        return folder.path() / name;
    }
    // The feed comes first in this list although it has to go up last, so the uploader must order
    // the files itself. A feed that arrived before its archive would offer a download that isn't
    // there yet. Each call overwrites the staged files of the one before.
    std::vector<UploadFile> release(const std::string& archiveContents) {
        return {fileAt(Kind::feed, "https://h.example.com/app/appcast.xml", staged("appcast.xml", "<rss/>")),
                fileAt(Kind::archive, "https://h.example.com/app/App-1.0.zip", staged("App-1.0.zip", archiveContents)),
                fileAt(Kind::latest, "https://h.example.com/app/App-latest.zip",
                       staged("App-latest.zip", archiveContents))};
    }
    // Every call makes a new client and a new uploader, so whatever one upload knows of an earlier
    // one comes from the server's folder.
    FTPUploader uploader(std::string server = "ftp.example.com") {
        return FTPUploader{std::make_shared<SimulatedFTP>(folder.path() / "servers", std::move(server),
                                                          std::chrono::nanoseconds(0), clock),
                           settings("www/app"),
                           location("https://h.example.com/app/appcast.xml", "https://h.example.com/app/")};
    }

    TemporaryFolder folder{"qm-ftp-uploader-"};
    ManualClock clock;
};

TEST_F(FTPUploaderTest, AReleaseGoesUpOnceAndItsArchiveIsNeverReplaced) {
    std::vector<UploadEvent> events;
    const auto report = uploader().upload(release("zip one"), [&](const UploadEvent& e) { events.push_back(e); });
    EXPECT_EQ(report.uploaded, (std::vector<std::string>{"App-1.0.zip", "App-latest.zip", "appcast.xml"}));
    const auto server = folder.path() / "servers/ftp.example.com/www/app";
    EXPECT_EQ(files::read(server / "App-1.0.zip"), "zip one");
    EXPECT_EQ(files::read(server / "appcast.xml"), "<rss/>");

    const auto again = uploader().upload(release("zip one"), {});
    // The archive is already there with the same contents and is skipped. The latest copy and the
    // feed go up again even though they haven't changed.
    EXPECT_EQ(again.alreadyThere, std::vector<std::string>{"App-1.0.zip"});
    EXPECT_EQ(again.uploaded, (std::vector<std::string>{"App-latest.zip", "appcast.xml"}));

    // The same archive name with other contents is refused. The two checks below show that the
    // upload stops there: the hosted archive is untouched, and the latest copy hasn't been
    // replaced by "zip two" either.
    EXPECT_EQ(fakes::thrown<FTPError>([&] { uploader().upload(release("zip two"), {}); }),
              FTPError::fileDiffers("www/app/App-1.0.zip"));
    EXPECT_EQ(files::read(server / "App-1.0.zip"), "zip one");
    EXPECT_EQ(files::read(server / "App-latest.zip"), "zip one");

    // Only the server's name differs from the upload that worked, so the refusal is tied to the
    // name "denied.example.com" in the simulation.
    EXPECT_EQ(fakes::thrown<FTPError>([&] { uploader("denied.example.com").upload(release("zip one"), {}); }),
              FTPError::loginRefused("denied.example.com"));
}

} // namespace
} // namespace qm
