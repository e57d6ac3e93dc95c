/*
 * Compares the project's digest and length with the system's sha256sum for file sizes around the
 * chunk size, and pins down that a missing file or a folder throws FileError instead of giving a
 * digest.
 */
#include "Packaging/FileDigest.hpp"

#include "Platform/Files/Files.hpp"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>

namespace qm {
namespace {

namespace fs = std::filesystem;
using Packaging::FileDigest::sha256;

// Only the first 64 characters are read: the hex digits, without the file name that follows them.
// When no pipe can be opened the result is empty and the comparison fails.
std::string sha256sum(const fs::path& file) {
    std::string command = "sha256sum '" + file.string() + "'";
    FILE* pipe = ::popen(command.c_str(), "r");
    if (pipe == nullptr)
        return {};
    char buffer[65] = {};
    const std::size_t n = std::fread(buffer, 1, 64, pipe);
    ::pclose(pipe);
    return std::string(buffer, n);
}

TEST(FileDigestTest, MatchesSha256sumAcrossChunkBoundaries) {
    TemporaryFolder folder("file-digest-");
    const std::size_t chunk = Packaging::FileDigest::chunkSize;
    for (std::size_t size : {std::size_t{0}, std::size_t{1}, chunk - 1, chunk, chunk + 1, 3 * chunk + 17}) {
        const fs::path file = folder.path() / ("f" + std::to_string(size));
        std::string bytes(size, '\0');
        // The i / 7 term keeps the pattern from repeating every 256 bytes, as i * 131 alone would.
        for (std::size_t i = 0; i < size; ++i)
            bytes[i] = static_cast<char>((i * 131 + i / 7) & 0xff);
        files::writeAtomically(file, bytes);
        const auto digest = sha256(file);
        EXPECT_EQ(digest.length, size);
        EXPECT_EQ(digest.sha256, sha256sum(file)) << size;
    }
    EXPECT_EQ(sha256(folder.path() / "f0").sha256, "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
}

TEST(FileDigestTest, AFileThatCantBeReadFails) {
    TemporaryFolder folder("file-digest-");
    EXPECT_THROW(sha256(folder.path() / "missing"), FileError);
    EXPECT_THROW(sha256(folder.path()), FileError) << "a folder";
}

} // namespace
} // namespace qm
