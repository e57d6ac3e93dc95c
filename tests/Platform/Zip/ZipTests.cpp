#include "Platform/Files/Files.hpp"
#include "Platform/Zip/Zip.hpp"
#include "fakes/CommandOutput.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <memory>

using namespace qm;

namespace {

namespace fs = std::filesystem;

fakes::CommandOutput run(const std::string& command) {
    return fakes::runCommand(command + " 2>&1");
}

std::string quoted(const fs::path& p) {
    return "'" + p.string() + "'";
}

void write(const fs::path& file, const std::string& text) {
    fs::create_directories(file.parent_path());
    std::ofstream(file, std::ios::binary) << text;
}

// Far above what any archive here holds.
constexpr ZipLimits roomy{.entries = 1000, .entryBytes = 1 << 20, .totalBytes = 1 << 20, .ratio = 1000};

class ZipTest : public ::testing::Test {
protected:
    TemporaryFolder folder;
    fs::path source = folder.path() / "source";

    void SetUp() override {
        write(source / "readme.txt", "hello\n");
        write(source / "bin" / "tool", "#!/bin/sh\necho hi\n");
        fs::permissions(source / "bin" / "tool", fs::perms(0755));
        write(source / "Resources" / "\u00e9t\u00e9.txt", "caf\u00e9");
        fs::create_directories(source / "empty");
    }
};

TEST_F(ZipTest, RoundTripIsReadByUnzipAndKeepsLinksAndModes) {
    fs::create_symlink("../readme.txt", source / "bin" / "link");
    fs::path zipFile = folder.path() / "Out.zip";
    zip::create(source, zipFile, "Report");

    auto test = run("unzip -t " + quoted(zipFile));
    EXPECT_EQ(test.status, 0) << test.text;
    EXPECT_NE(test.text.find("No errors detected"), std::string::npos) << test.text;

    auto info = run("zipinfo " + quoted(zipFile));
    ASSERT_EQ(info.status, 0) << info.text;
    for (const char* expected : {"Report/readme.txt", "Report/bin/tool", "Report/empty/", "Report/bin/link",
                                 "Report/Resources/\u00e9t\u00e9.txt"})
        EXPECT_NE(info.text.find(expected), std::string::npos) << expected << "\n" << info.text;
    EXPECT_NE(info.text.find("-rwxr-xr-x"), std::string::npos) << info.text;
    EXPECT_NE(info.text.find("lrwxrwxrwx"), std::string::npos) << info.text;

    auto entries = zip::list(zipFile);
    auto link = std::find_if(entries.begin(), entries.end(), [](auto& e) { return e.path == "Report/bin/link"; });
    ASSERT_NE(link, entries.end());
    EXPECT_EQ(link->type, ZipEntry::Type::symlink);
    EXPECT_EQ(link->linkTarget, "../readme.txt");
    for (const auto& e : entries)
        EXPECT_EQ(e.path.rfind("Report/", 0), 0u) << e.path;

    // The archive with a link is listed but never extracted.
    EXPECT_THROW(zip::extract(zipFile, folder.path() / "refused", roomy), ZipError);
    EXPECT_FALSE(fs::exists(folder.path() / "refused"));
}

TEST_F(ZipTest, ExtractRestoresFilesFoldersAndModes) {
    fs::path zipFile = folder.path() / "Plain.zip";
    zip::create(source, zipFile, "Plain");
    // A zip written by the real zip tool reads back too.
    ASSERT_EQ(run("cd " + quoted(folder.path()) + " && cp -r source Other && zip -qr other.zip Other").status, 0);

    zip::extract(zipFile, folder.path() / "out", roomy);
    zip::extract(folder.path() / "other.zip", folder.path() / "out", roomy);
    for (const char* top : {"Plain", "Other"}) {
        fs::path root = folder.path() / "out" / top;
        EXPECT_EQ(files::read(root / "readme.txt"), "hello\n");
        EXPECT_EQ(files::read(root / "Resources" / "\u00e9t\u00e9.txt"), "caf\u00e9");
        EXPECT_TRUE(fs::is_directory(root / "empty"));
        auto perms = fs::status(root / "bin" / "tool").permissions();
        EXPECT_NE(perms & fs::perms::owner_exec, fs::perms::none) << top;
    }
}

TEST_F(ZipTest, RefusesTopFolderNamesThatClimb) {
    for (const char* name : {"", ".", "..", "a/b"})
        EXPECT_THROW(zip::create(source, folder.path() / "x.zip", name), ZipError) << name;
    EXPECT_FALSE(fs::exists(folder.path() / "x.zip"));
}

TEST(ZipHostile, ArchivesAreRefusedWithNothingWrittenAnywhere) {
    TemporaryFolder folder;
    fs::path absolute = folder.path() / "absolute-target";
    struct Case {
        const char* name;
        std::string entry; // python statements adding the hostile entry to z
    };
    const Case cases[] = {
        {"parent", "z.writestr('../escaped', 'x')"},
        {"nestedParent", "z.writestr('a/../../escaped', 'x')"},
        {"absolute", "z.writestr(zipfile.ZipInfo('" + absolute.string() + "'), 'x')"},
        {"symlink", "i = zipfile.ZipInfo('link'); i.create_system = 3; i.external_attr = 0o120777 << 16; "
                    "z.writestr(i, '../escaped')"},
        {"device", "i = zipfile.ZipInfo('dev'); i.create_system = 3; i.external_attr = 0o020644 << 16; "
                   "z.writestr(i, '')"},
    };
    for (const auto& c : cases) {
        fs::path zipFile = folder.path() / (std::string(c.name) + ".zip");
        std::string script = "import zipfile\nz = zipfile.ZipFile('" + zipFile.string() +
                             "', 'w')\nz.writestr('good.txt', 'fine')\n" + c.entry + "\nz.close()\n";
        write(folder.path() / "make.py", script);
        auto made = run("/usr/bin/python3 " + quoted(folder.path() / "make.py"));
        ASSERT_EQ(made.status, 0) << made.text;

        fs::path target = folder.path() / "area" / "target";
        EXPECT_THROW(zip::extract(zipFile, target, roomy), ZipError) << c.name;
        EXPECT_FALSE(fs::exists(target)) << c.name;
        EXPECT_FALSE(fs::exists(folder.path() / "area" / "escaped")) << c.name;
        EXPECT_FALSE(fs::exists(folder.path() / "escaped")) << c.name;
        EXPECT_FALSE(fs::exists(absolute)) << c.name;
    }
}

TEST(ZipHostile, LinksAlreadyInTheTargetAreNeverFollowed) {
    TemporaryFolder folder;
    fs::path outside = folder.path() / "outside";
    fs::create_directories(outside);
    write(folder.path() / "src" / "dir" / "file.txt", "payload");
    write(folder.path() / "src" / "top.txt", "payload");
    zip::create(folder.path() / "src", folder.path() / "a.zip", "t");

    fs::path target = folder.path() / "target";
    fs::create_directories(target / "t");
    fs::create_directory_symlink(outside, target / "t" / "dir");
    fs::create_symlink(outside / "top.txt", target / "t" / "top.txt");
    EXPECT_THROW(zip::extract(folder.path() / "a.zip", target, roomy), ZipError);
    EXPECT_TRUE(fs::is_empty(outside));
}

TEST(ZipHostile, NotAZipIsAnError) {
    TemporaryFolder folder;
    write(folder.path() / "broken.zip", "this is not a zip");
    EXPECT_THROW(zip::list(folder.path() / "broken.zip"), ZipError);
    EXPECT_THROW(zip::extract(folder.path() / "missing.zip", folder.path() / "t", roomy), ZipError);
}

TEST_F(ZipTest, ArchivesOverTheirLimitsAreRefusedWithNothingWritten) {
    write(source / "big.txt", std::string(10'000, 'a'));
    fs::path zipFile = folder.path() / "Limits.zip";
    zip::create(source, zipFile, "Top");
    const auto listed = zip::list(zipFile);
    const auto entries = listed.size();
    std::uint64_t total = 0;
    for (const auto& e : listed)
        total += e.size;
    const auto zipSize = fs::file_size(zipFile);
    struct Case {
        const char* what;
        ZipLimits limits;
    };
    const Case cases[] = {
        {"too many entries", {.entries = entries - 1, .entryBytes = 1 << 20, .totalBytes = 1 << 20, .ratio = 1000}},
        {"an entry too large", {.entries = 1000, .entryBytes = 9'999, .totalBytes = 1 << 20, .ratio = 1000}},
        {"too much in all", {.entries = 1000, .entryBytes = 1 << 20, .totalBytes = total - 1, .ratio = 1000}},
        {"compressed too far", {.entries = 1000, .entryBytes = 1 << 20, .totalBytes = 1 << 20, .ratio = 1}},
    };
    for (const auto& c : cases) {
        fs::path target = folder.path() / "out";
        try {
            zip::extract(zipFile, target, c.limits);
            ADD_FAILURE() << c.what << ": extracted";
        } catch (const ZipError& e) {
            EXPECT_TRUE(e.overLimits()) << c.what << ": " << e.what();
        }
        EXPECT_FALSE(fs::exists(target)) << c.what;
        EXPECT_THROW(zip::check(zipFile, c.limits), ZipError) << c.what;
    }
    // Exactly at every limit is within them.
    zip::check(zipFile, {.entries = entries, .entryBytes = 10'000, .totalBytes = total,
                               .ratio = total / zipSize + 1});
}

TEST_F(ZipTest, ReadEntryReadsOneFileWithinItsLimit) {
    fs::path zipFile = folder.path() / "One.zip";
    zip::create(source, zipFile, "Top");
    EXPECT_EQ(zip::readEntry(zipFile, "Top/readme.txt", 6), "hello\n");
    EXPECT_EQ(zip::readEntry(zipFile, "Top/missing.txt", 6), std::nullopt);
    EXPECT_EQ(zip::readEntry(zipFile, "Top/empty", 6), std::nullopt);
    try {
        zip::readEntry(zipFile, "Top/readme.txt", 5);
        ADD_FAILURE() << "read past its limit";
    } catch (const ZipError& e) {
        EXPECT_TRUE(e.overLimits()) << e.what();
    }
}

} // namespace
