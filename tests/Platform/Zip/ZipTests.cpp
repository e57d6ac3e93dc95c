#include "Platform/Files/Files.hpp"
#include "Platform/Zip/Zip.hpp"
#include "fakes/CommandOutput.hpp"
#include "fakes/VisualOrder.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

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

    // The error names the zip in a sentence: one named in Hebrew, or holding RIGHT-TO-LEFT OVERRIDE, reads in its
    // own direction and leaves the words after it in their order.
    const auto errorFor = [&](const std::string& name) {
        const fs::path zipFile = folder.path() / name;
        write(zipFile, "this is not a zip");
        try {
            zip::list(zipFile);
        } catch (const ZipError& error) {
            return std::string(error.what());
        }
        return std::string("listed");
    };
    for (const std::string name : {"\u05E2\u05D1\u05E8\u05D9\u05EA 1.0 (5).zip", "Tal\u202Ely 1.0 (5).zip"})
        EXPECT_EQ(qm::testing::visualOrder(errorFor(name)), qm::testing::expectedOrder(errorFor("NAME"), "NAME", name))
            << name;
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
    zip::check(zipFile, {.entries = entries, .entryBytes = 10'000, .totalBytes = total, .ratio = total / zipSize + 1});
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

namespace {

void little(std::string& out, std::uint64_t value, int width) {
    for (int i = 0; i < width; ++i)
        out += static_cast<char>((value >> (8 * i)) & 0xFF);
}

/// How a hand-made zip of empty files ends.
struct ListingShape {
    std::uint64_t files = 0;
    std::uint64_t stated = 0; ///< the count its end record claims
    bool zip64 = false;       ///< the end record points to a zip64 one that holds the count
    bool spoiledLast = false; ///< the listing's last header is damaged: a reader that gets there fails
};

/// A zip of empty files written byte by byte, shaped as asked.
std::string handMadeZip(const ListingShape& shape) {
    std::string out;
    std::vector<std::uint64_t> offsets;
    const auto name = [](std::uint64_t i) {
        std::string text = std::to_string(i);
        return "f" + std::string(7 - text.size(), '0') + text;
    };
    for (std::uint64_t i = 0; i < shape.files; ++i) {
        offsets.push_back(out.size());
        out += "PK\x03\x04";
        little(out, 20, 2); // version needed
        little(out, 0, 8);  // flags, method, time, date
        little(out, 0, 12); // crc and sizes
        little(out, 8, 2);  // name
        little(out, 0, 2);  // extra
        out += name(i);
    }
    const std::uint64_t listingOffset = out.size();
    for (std::uint64_t i = 0; i < shape.files; ++i) {
        out += shape.spoiledLast && i + 1 == shape.files ? std::string("PK\x09\x09", 4) : std::string("PK\x01\x02", 4);
        little(out, 20, 2);
        little(out, 20, 2);
        little(out, 0, 2 + 2 + 2 + 2); // flags, method, time, date
        little(out, 0, 12);            // crc and sizes
        little(out, 8, 2);             // name
        little(out, 0, 2 + 2 + 2 + 2); // extra, comment, disk, internal attributes
        little(out, 0644u << 16, 4);   // external attributes
        little(out, offsets[i], 4);
        out += name(i);
    }
    const std::uint64_t listingSize = out.size() - listingOffset;
    if (shape.zip64) {
        const std::uint64_t record = out.size();
        out += "PK\x06\x06";
        little(out, 44, 8);
        little(out, 45, 2);
        little(out, 45, 2);
        little(out, 0, 8); // disks
        little(out, shape.stated, 8);
        little(out, shape.stated, 8);
        little(out, listingSize, 8);
        little(out, listingOffset, 8);
        out += "PK\x06\x07";
        little(out, 0, 4);
        little(out, record, 8);
        little(out, 1, 4);
    }
    out += std::string("PK\x05\x06", 4);
    little(out, 0, 4); // disks
    little(out, shape.zip64 ? 0xFFFF : shape.stated, 2);
    little(out, shape.zip64 ? 0xFFFF : shape.stated, 2);
    little(out, shape.zip64 ? 0xFFFFFFFF : listingSize, 4);
    little(out, shape.zip64 ? 0xFFFFFFFF : listingOffset, 4);
    little(out, 0, 2);
    return out;
}

} // namespace

// A zip reader loads the whole listing before it gives the first entry: a listing of many thousands of empty
// entries costs memory and time before any count is made. The count comes from the records at the zip's end and
// from the listing's headers counted in place, no further than one past the limit. The fixtures' last header is
// damaged, so a refusal for the count that came after reading the whole listing would be a read error instead.
TEST(ZipHostile, AListingLongerThanTheLimitIsRefusedBeforeItIsRead) {
    TemporaryFolder folder;
    struct Case {
        const char* name;
        ListingShape shape;
    };
    const Case cases[] = {
        {"its end record states the count", {.files = 2000, .stated = 2000, .spoiledLast = true}},
        {"its zip64 end record states the count", {.files = 2000, .stated = 2000, .zip64 = true, .spoiledLast = true}},
        {"its end record understates the count", {.files = 2000, .stated = 5, .spoiledLast = true}},
        {"its zip64 end record understates the count",
         {.files = 2000, .stated = 5, .zip64 = true, .spoiledLast = true}},
    };
    for (const auto& c : cases) {
        const fs::path zipFile = folder.path() / "many.zip";
        write(zipFile, handMadeZip(c.shape));
        try {
            zip::check(zipFile, roomy);
            ADD_FAILURE() << c.name << ": accepted";
        } catch (const ZipError& e) {
            EXPECT_TRUE(e.overLimits()) << c.name << ": " << e.what();
            EXPECT_NE(std::string(e.what()).find("more than 1000 entries"), std::string::npos) << c.name;
        }
        const fs::path target = folder.path() / "out";
        EXPECT_THROW(zip::extract(zipFile, target, roomy), ZipError) << c.name;
        EXPECT_FALSE(fs::exists(target)) << c.name;
    }
}

TEST(ZipHostile, EndRecordsAreReadCarefully) {
    TemporaryFolder folder;
    const fs::path zipFile = folder.path() / "made.zip";
    // Sound, with and without zip64 records: read as before.
    for (const bool zip64 : {false, true}) {
        write(zipFile, handMadeZip({.files = 20, .stated = 20, .zip64 = zip64}));
        EXPECT_NO_THROW(zip::check(zipFile, roomy)) << zip64;
        EXPECT_EQ(zip::list(zipFile).size(), 20u) << zip64;
    }
    write(zipFile, handMadeZip({.files = 0, .stated = 0}));
    EXPECT_NO_THROW(zip::check(zipFile, roomy));

    struct Case {
        const char* name;
        bool zip64;
        std::function<void(std::string&)> spoil;
    };
    // Where the end record starts; the zip64 locator is the 20 bytes before it, its record the 56 before those,
    // and the listing's last header (46 bytes and a name of 8) ends where the end records begin.
    const auto endAt = [](const std::string& z) { return z.size() - 22; };
    const Case cases[] = {
        {"no end record", false, [](std::string& z) { z.resize(z.size() - 22); }},
        {"a second disk", false, [&](std::string& z) { z[endAt(z) + 4] = 1; }},
        {"counts that disagree", false, [&](std::string& z) { z[endAt(z) + 8] = 3; }},
        {"a listing past its end", false, [&](std::string& z) { z[endAt(z) + 15] = 0x40; }},
        {"a listing header out of place", false, [&](std::string& z) { z[endAt(z) - 54] = 'X'; }},
        {"a zip64 locator pointing past itself", true, [&](std::string& z) { z[endAt(z) - 20 + 15] = 0x40; }},
        {"a zip64 record without its signature", true, [&](std::string& z) { z[endAt(z) - 20 - 56] = 'X'; }},
        {"a zip64 listing past its end", true, [&](std::string& z) { z[endAt(z) - 20 - 56 + 47] = 0x40; }},
    };
    for (const auto& c : cases) {
        auto bytes = handMadeZip({.files = 20, .stated = 20, .zip64 = c.zip64});
        c.spoil(bytes);
        write(zipFile, bytes);
        try {
            zip::check(zipFile, roomy);
            ADD_FAILURE() << c.name << ": accepted";
        } catch (const ZipError& e) {
            EXPECT_FALSE(e.overLimits()) << c.name << ": " << e.what();
        }
    }
}
