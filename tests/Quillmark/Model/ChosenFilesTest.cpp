// Every file the user picks, drops or names is held to one rule: a regular file (a link to one followed), bounded
// before it is read, read off the main thread. A pipe or a device is refused at once instead of keeping the reader
// waiting or reading forever, a folder is no file, and one byte over a place's bound is too large.
#include "OperationFixtures.hpp"

#include "Appcast/AppcastImportError.hpp"
#include "Appcast/AppcastImporter.hpp"
#include "Persistence/FileStore.hpp"
#include "Platform/Crypto/Base64.hpp"
#include "Platform/Crypto/Random.hpp"
#include "Quillmark/Model/KeyBackupFile.hpp"
#include "ReleasePipeline/NotaryKeyFile.hpp"
#include "ReleasePipeline/NotaryKeySetup.hpp"
#include "SparkleSigning/SparkleTools.hpp"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <fstream>
#include <functional>

namespace qm::testing {
namespace {

namespace fs = std::filesystem;

/// What the place said when it refused the file; none when it took it.
std::optional<std::string> refusal(const std::function<void()>& use) {
    try {
        use();
        return std::nullopt;
    } catch (const std::exception& e) {
        return e.what();
    }
}

TEST(ChosenFilesTest, EveryPlaceTakesOnlyARegularFileWithinItsBound) {
    ModelHarness h;
    auto project = h.makeProject("Pebble", h.root() / "Pebble.xcodeproj");
    const auto publicKey = *SparkleTools::publicKey(base64::encode(randomBytes(32)));
    project.sparkle = SparkleBinding{"com.example.Pebble", publicKey, SparkleBinding::fingerprintOf(publicKey)};
    h.run(h->saveProject(project));

    struct Place {
        std::string name;
        std::string extension;   ///< as the place's files are named
        std::uintmax_t bound;    ///< the most it reads
        std::string notAFile;    ///< its sentence for a pipe, a device or a folder
        std::string tooLarge;    ///< and for a file over its bound
        std::function<void(const fs::path&)> use;
    };
    const std::string notABackup = "That file isn't an update key backup. Choose the file Quillmark saved when you set "
                                   "up Pebble, usually named \u201cPebble Update Key Backup\u201d.";
    const std::vector<Place> places{
        {"key backup", ".txt", keyBackupMaximumSize, notABackup, notABackup,
         [&](const fs::path& file) { h.run(h->restoreKeyBackup(project.id, file)); }},
        {"notary key", ".p8", NotaryKeyFile::sizeLimit, NotaryKeySetup::Failure::notAPrivateKey().what(),
         NotaryKeySetup::Failure::tooLarge().what(), [](const fs::path& file) { NotaryKeyFile::read(file); }},
        {"history", ".zip", 32ULL << 30, "This isn't a Quillmark history file.",
         "This isn't a Quillmark history file, or it's too large to be one.",
         [](const fs::path& file) { FileStore::readHistoryManifest(file); }},
        {"feed file", ".xml", AppcastImporter::maximumFeedSize, "", AppcastImportError::tooLarge().what(),
         [](const fs::path& file) { AppcastImporter::readFeedFile(file); }},
    };
    for (const auto& place : places) {
        SCOPED_TRACE(place.name);
        const auto folder = h.root() / place.name;
        fs::create_directories(folder);
        const auto pipe = folder / ("pipe" + place.extension);
        ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
        const auto zero = folder / ("zero" + place.extension);
        fs::create_symlink("/dev/zero", zero);
        const auto over = folder / ("over" + place.extension);
        { std::ofstream(over, std::ios::binary).put('x'); }
        fs::resize_file(over, place.bound + 1); // sparse: only its size is large
        const auto directory = folder / ("folder" + place.extension);
        fs::create_directory(directory);

        for (const auto& [file, expected] : {std::pair{pipe, place.notAFile}, std::pair{zero, place.notAFile},
                                             std::pair{directory, place.notAFile}, std::pair{over, place.tooLarge}}) {
            const auto said = refusal([&] { place.use(file); });
            ASSERT_TRUE(said) << file.filename() << " was taken";
            if (expected.empty())
                EXPECT_EQ(*said, "Quillmark couldn't read \u201c" + file.filename().string() + "\u201d.");
            else
                EXPECT_EQ(*said, expected) << file.filename();
        }
    }
}

} // namespace
} // namespace qm::testing
