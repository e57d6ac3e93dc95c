// A release archive that another machine uploads between our look-up and our write: R2 keeps the first copy
// ("If-None-Match: *" answered 412), and the run judges that copy as it judges one found by the look-up.
#include "Hosting/FileDigest.hpp"
#include "Hosting/R2Destination.hpp"
#include "Platform/Http/CurlHTTPTransport.hpp"

#include "ConditionalR2Peer.hpp"
#include "S3rverPeer.hpp"
#include "fakes/Thrown.hpp"

#include <gtest/gtest.h>

#include <fstream>

namespace qm {
namespace {

class ConditionalWriteTest : public ::testing::Test {
protected:
    TemporaryFolder folder{"qm-conditional-"};
    fakes::ConditionalR2Peer peer;
    const std::string archiveKey = "app/App-1.2.zip";

    UploadFile file(UploadFile::Kind kind, const std::string& name, const std::string& contents) {
        const auto path = folder.path() / name;
        std::ofstream(path, std::ios::binary) << contents;
        return {kind, path, *Url::parse("https://dl.example.org/app/" + name),
                kind == UploadFile::Kind::feed ? std::nullopt : std::optional(fileDigest(path))};
    }

    R2Uploader uploader(bool multipart) {
        auto client = std::make_shared<LiveR2Client>(
            fakes::loopbackClient(peer.endpoint(), std::make_shared<CurlHTTPTransport>()));
        if (multipart) {
            client->multipartThreshold = 1000;
            client->partSize = 600;
        }
        return {client, R2UploadSettings{fakes::testAccountID, "releases", "AKID", true}, {"dl.example.org"}};
    }
};

TEST_F(ConditionalWriteTest, AnArchiveThatLandsBetweenTheLookUpAndTheWriteIsNeverReplaced) {
    const std::string ours(1500, 'a'); // three parts when the upload goes multipart
    struct Case {
        std::string what;
        bool multipart;
        std::optional<std::string> landsFirst; // another machine's copy, uploaded while ours is on its way
    };
    const std::vector<Case> table{
        {"nobody else", false, std::nullopt},
        {"the same archive, one PUT", false, ours},
        {"another archive, one PUT", false, std::string(1500, 'b')},
        {"the same archive, in parts", true, ours},
        {"another archive, in parts", true, std::string(1500, 'b')},
    };
    for (const auto& row : table) {
        const auto files = std::vector<UploadFile>{file(UploadFile::Kind::archive, "App-1.2.zip", ours),
                                                   file(UploadFile::Kind::latest, "App-latest.zip", ours),
                                                   file(UploadFile::Kind::feed, "appcast.xml", "<rss/>")};
        const std::string archive = "releases/" + archiveKey;
        peer.beforeWrite = [&](const std::string& key) {
            if (key == archiveKey && row.landsFirst && !peer.object(archiveKey))
                peer.put(archiveKey, *row.landsFirst);
        };
        const std::size_t before = peer.requests().size();
        std::optional<UploadReport> report;
        const auto error = fakes::thrown<R2Error>([&] { report = uploader(row.multipart).upload(files, {}); });

        if (row.landsFirst && *row.landsFirst != ours) {
            ASSERT_TRUE(error) << row.what;
            EXPECT_EQ(*error, R2Error::objectDiffers(archiveKey)) << row.what;
        } else {
            ASSERT_FALSE(error) << row.what << ": " << error->what();
            const bool raced = row.landsFirst.has_value();
            EXPECT_EQ(report->alreadyThere,
                      raced ? std::vector<std::string>{"App-1.2.zip"} : std::vector<std::string>{})
                << row.what;
            EXPECT_EQ(report->uploaded.size(), raced ? 2u : 3u) << row.what;
        }
        EXPECT_EQ(peer.object(archiveKey)->body, row.landsFirst.value_or(ours)) << row.what;

        // Only the archive's write is conditional; the "latest" copy and the feed replace what is there.
        const auto requests = peer.requests();
        std::vector<std::string> conditional;
        bool aborted = false;
        for (std::size_t i = before; i < requests.size(); ++i) {
            if (requests[i].header("If-None-Match"))
                conditional.push_back(requests[i].method + " " +
                                      requests[i].target.substr(0, requests[i].target.find('?')));
            aborted = aborted || requests[i].method == "DELETE";
        }
        EXPECT_EQ(conditional, std::vector<std::string>{(row.multipart ? "POST /" : "PUT /") + archive}) << row.what;
        EXPECT_EQ(aborted, row.multipart && row.landsFirst.has_value()) << row.what; // the parts are discarded

        peer.beforeWrite = {};
        peer.clear();
    }
}

} // namespace
} // namespace qm
