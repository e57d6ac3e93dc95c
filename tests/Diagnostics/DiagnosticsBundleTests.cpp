#include "HiddenText.hpp"
#include "Diagnostics/DiagnosticsBundle.hpp"
#include "Diagnostics/Redactor.hpp"
#include "TestSupport.hpp"
#include "fakes/CommandOutput.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>

using namespace qm;

namespace {

namespace fs = std::filesystem;

using qm::testing::hidden;

void write(const fs::path& file, const std::string& text) {
    fs::create_directories(file.parent_path());
    std::ofstream(file, std::ios::binary) << text;
}

std::string text(const DiagnosticsBundle::Entry& entry) {
    return std::string(entry.contents.begin(), entry.contents.end());
}

bool hasKeyAnywhere(const json::Json& value, const std::string& key) {
    if (value.is_object())
        for (auto it = value.begin(); it != value.end(); ++it)
            if (it.key() == key || hasKeyAnywhere(it.value(), key))
                return true;
    if (value.is_array())
        for (const auto& e : value)
            if (hasKeyAnywhere(e, key))
                return true;
    return false;
}

std::string output(const std::string& command) {
    return fakes::runCommand(command + " 2>&1").text;
}

const std::string home = "/home/al";

TEST(DiagnosticsBundleScrub, ReplacesTheHomeFolderWhereverItStands) {
    struct Case {
        std::string input, home, expected;
    };
    const Case cases[] = {
        {"/home/al/Projects/x", home, "~/Projects/x"},
        {"path: /home/al", home, "path: ~"},
        {"\"\\/home\\/al\\/App\"", home, "\"~\\/App\""},
        // Plain substring replacement: no part of the home folder's name is left beside it.
        {"/home/al_old/x and /home/al/y", home, "~_old/x and ~/y"},
        {"/data/home/al/x", home, "/data~/x"},
        {"HOME=/home/al:/home/al/bin", home, "HOME=~:~/bin"},
        {"/home/al/x", "/home/al/", "~/x"},
        {"/home/al/x", "", "/home/al/x"},
        {"/etc/x /y", "/", "/etc/x /y"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(DiagnosticsBundle::scrub(c.input, c.home), c.expected) << c.input;
}

TEST(DiagnosticsBundleScrub, StripsBookmarkKeysAtAnyDepth) {
    auto value = json::parse(R"({"bookmark":"AAAA","name":"bookmark","nested":{"bookmark":1,"keep":2},
        "list":[{"bookmark":[1]},{"other":{"bookmark":null}}]})");
    EXPECT_EQ(DiagnosticsBundle::stripKeys(value),
              json::parse(R"({"name":"bookmark","nested":{"keep":2},"list":[{},{"other":{}}]})"));
}

class DiagnosticsBundleTest : public ::testing::Test {
protected:
    TemporaryFolder folder;
    fs::path logs = folder.path() / "Logs";
    fs::path data = folder.path() / "Data";

    void SetUp() override {
        Redactor::registerSecret("bundle-secret-99");
        write(logs / "quillmark.jsonl", "{\"message\":\"new /home/al/x bundle-secret-99\"}\n");
        write(logs / "quillmark.1.jsonl", "{\"message\":\"old\"}\n");
        write(logs / "notes.txt", "not a log");
        write(logs / "broken.jsonl", "bad \xff\xfe bytes\n");

        fs::path p1 = data / "projects" / "P1";
        write(p1 / "project.json", R"({"bookmark":"Ym9vaw==","name":"App","containerPath":"/home/al/App.xcodeproj",
            "tracks":[{"bookmark":"x","name":"beta"}]})");
        write(p1 / "imported-feed.json", "not json at /home/al/feed\n  kept   spacing bundle-secret-99");
        write(p1 / "releases" / "42" / "release.json", R"({"build":"42"})");
        write(p1 / "releases" / "43" / "notes.txt", "no record here");
        write(data / "projects" / "P2" / "releases" / "7" / "release.json", R"({"build":"7"})");

        auto now = fs::file_time_type::clock::now();
        for (int i = 0; i < 11; ++i) {
            fs::path job = data / "jobs" / ("J" + std::to_string(i)) / "job.json";
            write(job, R"({"id":")" + std::to_string(i) + "\"}");
            fs::last_write_time(job, now - std::chrono::hours(100 - i));
        }
        fs::create_directories(data / "jobs" / "Empty");
    }

    const DiagnosticsBundle::Entry* find(const std::vector<DiagnosticsBundle::Entry>& entries,
                                         const std::string& name) {
        for (const auto& e : entries)
            if (e.name == name)
                return &e;
        return nullptr;
    }
};

TEST_F(DiagnosticsBundleTest, CollectsCleanedEntriesInOrder) {
    auto entries = DiagnosticsBundle::collect(logs, data, "Summary for /home/al bundle-secret-99", home);
    ASSERT_GE(entries.size(), 3u);
    EXPECT_EQ(entries[0].name, "summary.txt");
    EXPECT_EQ(text(entries[0]), "Summary for ~ " + hidden);
    EXPECT_EQ(entries[1].name, "logs/quillmark.1.jsonl");
    EXPECT_EQ(entries[2].name, "logs/quillmark.jsonl");
    EXPECT_EQ(text(entries[2]), "{\"message\":\"new ~/x " + hidden + "\"}\n");
    EXPECT_FALSE(find(entries, "logs/notes.txt"));
    EXPECT_FALSE(find(entries, "logs/broken.jsonl"));

    auto project = find(entries, "apps/P1/project.json");
    ASSERT_TRUE(project);
    auto json = json::parse(text(*project));
    EXPECT_FALSE(hasKeyAnywhere(json, "bookmark"));
    EXPECT_EQ(json["containerPath"], "~/App.xcodeproj");
    EXPECT_EQ(text(*project), json::pretty(json));

    auto feed = find(entries, "apps/P1/imported-feed.json");
    ASSERT_TRUE(feed);
    EXPECT_EQ(text(*feed), "not json at ~/feed\n  kept   spacing " + hidden);
    EXPECT_TRUE(find(entries, "apps/P1/releases/42.json"));
    EXPECT_FALSE(find(entries, "apps/P1/releases/43.json"));
    EXPECT_TRUE(find(entries, "apps/P2/releases/7.json"));
    EXPECT_FALSE(find(entries, "apps/P2/project.json"));

    std::vector<std::string> jobs;
    for (const auto& e : entries)
        if (e.name.rfind("jobs/", 0) == 0)
            jobs.push_back(e.name);
    std::vector<std::string> expected;
    for (int i = 10; i >= 1; --i)
        expected.push_back("jobs/J" + std::to_string(i) + ".json");
    EXPECT_EQ(jobs, expected);
}

TEST_F(DiagnosticsBundleTest, WithoutLogsFolderThereAreNoLogEntries) {
    for (const auto& e : DiagnosticsBundle::collect(std::nullopt, data, "s", home))
        EXPECT_NE(e.name.rfind("logs/", 0), 0u) << e.name;
    auto entries = DiagnosticsBundle::collect(folder.path() / "missing", folder.path() / "none", "s", "");
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].name, "summary.txt");
}

class TemporaryDirectoryOverride {
public:
    explicit TemporaryDirectoryOverride(const fs::path& path) {
        if (const char* old = std::getenv("TMPDIR"))
            previous_ = old;
        ::setenv("TMPDIR", path.c_str(), 1);
    }
    ~TemporaryDirectoryOverride() {
        if (previous_)
            ::setenv("TMPDIR", previous_->c_str(), 1);
        else
            ::unsetenv("TMPDIR");
    }

private:
    std::optional<std::string> previous_;
};

TEST_F(DiagnosticsBundleTest, WritesAZipWithOneTopFolderAndLeavesNoStaging) {
    fs::path temporary = folder.path() / "tmp";
    fs::create_directories(temporary);
    TemporaryDirectoryOverride override(temporary);

    auto entries = DiagnosticsBundle::collect(logs, data, "summary", home);
    fs::path zipFile = folder.path() / "Report.zip";
    write(zipFile, "an earlier file");
    DiagnosticsBundle::write(entries, zipFile);
    DiagnosticsBundle::write(entries, zipFile); // replacing the earlier zip

    std::string listing = output("unzip -l '" + zipFile.string() + "'");
    for (const char* name : {"Report/summary.txt", "Report/logs/quillmark.jsonl", "Report/apps/P1/project.json",
                             "Report/apps/P1/releases/42.json", "Report/jobs/J10.json"})
        EXPECT_NE(listing.find(name), std::string::npos) << name << "\n" << listing;
    EXPECT_EQ(listing.find("J0.json"), std::string::npos);
    EXPECT_EQ(output("unzip -p '" + zipFile.string() + "' Report/summary.txt"), "summary");
    EXPECT_TRUE(fs::is_empty(temporary));

    EXPECT_THROW(
        {
            try {
                DiagnosticsBundle::write(entries, folder.path() / "no-such-folder" / "X.zip");
            } catch (const DiagnosticsError& e) {
                EXPECT_STREQ(e.what(), "The zip couldn't be written.");
                throw;
            }
        },
        DiagnosticsError);
    EXPECT_TRUE(fs::is_empty(temporary));
    EXPECT_THROW(DiagnosticsBundle::write({{"../escape.txt", {}}}, folder.path() / "Y.zip"), DiagnosticsError);
    EXPECT_FALSE(fs::exists(temporary / "escape.txt"));
    EXPECT_TRUE(fs::is_empty(temporary));
}

} // namespace
