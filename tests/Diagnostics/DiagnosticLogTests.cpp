#include "HiddenText.hpp"
#include "Diagnostics/DiagnosticFile.hpp"
#include "Diagnostics/DiagnosticLog.hpp"
#include "Diagnostics/Redactor.hpp"
#include "TestSupport.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <thread>

using namespace qm;
using qm::testing::readFile;
using qm::testing::RecordingSystemLog;

namespace {

namespace fs = std::filesystem;

using qm::testing::hidden;

std::vector<std::string> lines(const fs::path& file) {
    std::istringstream in(readFile(file));
    std::vector<std::string> out;
    for (std::string line; std::getline(in, line);)
        out.push_back(line);
    return out;
}

class DiagnosticLogTest : public ::testing::Test {
protected:
    TemporaryFolder folder;
    fs::path logs = folder.path() / "Logs" / "Quillmark";
    fs::path current = logs / "quillmark.jsonl";
    fs::path old = logs / "quillmark.1.jsonl";
    RecordingSystemLog systemLog;
    DiagnosticFile file;
    DiagnosticLog log{"engine", systemLog, file};

    DiagnosticRecord record(std::string message) const {
        return {time::parseIso8601("2024-03-05T07:08:09.123Z"),
                DiagnosticLog::Level::info,
                "tools",
                std::move(message),
                {}};
    }
};

TEST_F(DiagnosticLogTest, LineFormatIsExact) {
    DiagnosticRecord r{time::parseIso8601("2024-03-05T07:08:09.987Z"),
                       DiagnosticLog::Level::notice,
                       "verify-upload",
                       "Cloudflare didn't revoke the sign-in at https://a.example/x \"q\" \u00e9\u2039\nnext\ttab",
                       {{"status", "403"}, {"a/b", "\u00fc"}, {"Z", "z"}}};
    EXPECT_EQ(DiagnosticFile::line(r),
              "{\"category\":\"verify-upload\",\"date\":\"2024-03-05T07:08:09Z\",\"level\":\"notice\","
              "\"message\":\"Cloudflare didn't revoke the sign-in at https://a.example/x \\\"q\\\" \u00e9\u2039"
              "\\nnext\\ttab\",\"metadata\":{\"Z\":\"z\",\"a/b\":\"\u00fc\",\"status\":\"403\"}}\n");

    r.metadata.clear();
    r.level = DiagnosticLog::Level::debug;
    r.message = "m";
    EXPECT_EQ(DiagnosticFile::line(r), "{\"category\":\"verify-upload\",\"date\":\"2024-03-05T07:08:09Z\","
                                       "\"level\":\"debug\",\"message\":\"m\",\"metadata\":{}}\n");
}

TEST_F(DiagnosticLogTest, RecordReadsBackAndRequiresEveryKey) {
    auto r = record("hello");
    r.date = time::parseIso8601("2024-03-05T07:08:09Z");
    auto json = json::parse(*DiagnosticFile::line(r));
    EXPECT_EQ(json::decode<DiagnosticRecord>(json), r);
    for (const char* key : {"category", "date", "level", "message", "metadata"}) {
        auto broken = json;
        broken.erase(key);
        EXPECT_THROW(json::decode<DiagnosticRecord>(broken), JsonError) << key;
    }
    json["level"] = "warning";
    EXPECT_THROW(json::decode<DiagnosticRecord>(json), JsonError);
}

TEST_F(DiagnosticLogTest, BeforeConfigureOnlyTheSystemLogIsWritten) {
    log.notice("early");
    EXPECT_FALSE(file.fileURL());
    ASSERT_EQ(systemLog.entries().size(), 1u);
    EXPECT_EQ(systemLog.entries()[0].message, "early");
    EXPECT_EQ(systemLog.entries()[0].category, "engine");
    EXPECT_FALSE(fs::exists(logs));
}

TEST_F(DiagnosticLogTest, FirstLineCreatesTheFileAndLevelsMapToTheSystemLog) {
    file.configure(logs);
    EXPECT_EQ(file.fileURL(), current);
    file.append(record("first"));
    EXPECT_EQ(readFile(current), *DiagnosticFile::line(record("first")));

    systemLog.debugEnabled = false;
    log.debug("debug line");
    log.info("info line");
    log.notice("notice line");
    log.error("error line", {{"status", "500"}});

    auto written = lines(current);
    ASSERT_EQ(written.size(), 5u);
    const char* levels[] = {"debug", "info", "notice", "error"};
    for (int i = 0; i < 4; ++i) {
        auto json = json::parse(written[static_cast<std::size_t>(i) + 1]);
        EXPECT_EQ(json["level"], levels[i]);
        EXPECT_EQ(json["category"], "engine");
    }
    // The debug line reached the file although the system log drops debug entries; metadata stays out of it.
    auto entries = systemLog.entries();
    ASSERT_EQ(entries.size(), 3u);
    EXPECT_EQ(entries[0].type, SystemLog::Type::info);
    EXPECT_EQ(entries[1].type, SystemLog::Type::notice);
    EXPECT_EQ(entries[2].type, SystemLog::Type::error);
    EXPECT_EQ(entries[2].message, "error line");
}

TEST_F(DiagnosticLogTest, RedactionReachesTheFileAndTheSystemLog) {
    file.configure(logs);
    Redactor::registerSecret("log-secret-4711");
    log.error("token log-secret-4711 used\nAuthorization: Bearer abc\n-----BEGIN EC PRIVATE KEY-----\nMHc\n"
              "-----END EC PRIVATE KEY-----",
              {{"log-secret-4711", "value log-secret-4711"}});

    std::string expected = "token " + hidden + " used\nAuthorization: " + hidden + "\n" + hidden;
    ASSERT_EQ(systemLog.entries().size(), 1u);
    EXPECT_EQ(systemLog.entries()[0].message, expected);
    auto json = json::parse(readFile(current));
    EXPECT_EQ(json["message"], expected);
    EXPECT_EQ(json["metadata"], json::Json({{"log-secret-4711", "value " + hidden}}));
}

TEST_F(DiagnosticLogTest, RotatesOnlyAboveTheLimit) {
    file.configure(logs);
    for (std::uintmax_t size : {DiagnosticFile::maximumBytes, DiagnosticFile::maximumBytes + 1}) {
        fs::remove(old);
        std::ofstream(current, std::ios::binary | std::ios::trunc) << std::string(size, 'x');
        file.append(record("after"));
        if (size == DiagnosticFile::maximumBytes) {
            EXPECT_FALSE(fs::exists(old));
            EXPECT_EQ(fs::file_size(current), size + DiagnosticFile::line(record("after"))->size());
        } else {
            EXPECT_EQ(fs::file_size(old), size);
            EXPECT_EQ(readFile(current), *DiagnosticFile::line(record("after")));
        }
    }
    // A second rotation replaces the old generation.
    std::ofstream(current, std::ios::binary | std::ios::trunc) << std::string(DiagnosticFile::maximumBytes + 7, 'y');
    file.append(record("again"));
    EXPECT_EQ(fs::file_size(old), DiagnosticFile::maximumBytes + 7);
    EXPECT_EQ(readFile(current), *DiagnosticFile::line(record("again")));
}

TEST_F(DiagnosticLogTest, LinesFromSeveralThreadsNeverInterleave) {
    file.configure(logs);
    constexpr int threads = 8, perThread = 150;
    std::vector<std::thread> workers;
    for (int t = 0; t < threads; ++t)
        workers.emplace_back([&, t] {
            DiagnosticLog mine("pipeline", systemLog, file);
            std::string body(3000, static_cast<char>('a' + t));
            for (int i = 0; i < perThread; ++i)
                mine.info(body, {{"i", std::to_string(i)}});
        });
    for (auto& w : workers)
        w.join();

    auto written = lines(current);
    ASSERT_EQ(written.size(), static_cast<std::size_t>(threads * perThread));
    for (const auto& line : written) {
        auto json = json::parse(line);
        std::string message = json["message"];
        EXPECT_EQ(message, std::string(3000, message.front()));
    }
}

TEST_F(DiagnosticLogTest, RecreatesADeletedFileAndSurvivesAnUnusableFolder) {
    file.configure(logs);
    log.info("one");
    fs::remove(current);
    log.info("two");
    auto written = lines(current);
    ASSERT_EQ(written.size(), 1u);
    EXPECT_EQ(json::parse(written[0])["message"], "two");

    std::ofstream(folder.path() / "plain-file") << "x";
    DiagnosticFile blocked;
    blocked.configure(folder.path() / "plain-file" / "Logs");
    DiagnosticLog blockedLog("app", systemLog, blocked);
    EXPECT_NO_THROW(blockedLog.error("goes nowhere"));
    EXPECT_FALSE(fs::exists(folder.path() / "plain-file" / "Logs"));
}

TEST(DiagnosticFileShared, IsOneInstance) {
    EXPECT_EQ(&DiagnosticFile::shared(), &DiagnosticFile::shared());
}

} // namespace
