// Packaging and digest of a generated app of about 1 GB (a few thousand files, some links), our tools against
// `zip -ry` and `sha256sum` on the same folder, whole-process and side by side. Run by hand:
//   build/bench/qm_packaging_bench [megabytes]
// The goal: our digest at most 1.1× sha256sum's time, our zip at most 1.0× zip -ry's.
#include "Packaging/FileDigest.hpp"
#include "Platform/Files/Files.hpp"

#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <random>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

/// Runs a command line through the shell and gives its wall-clock seconds; exits when it fails.
double timed(const std::string& command) {
    const auto start = std::chrono::steady_clock::now();
    const int status = std::system(command.c_str());
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    if (status != 0) {
        std::cerr << "failed: " << command << "\n";
        std::exit(1);
    }
    return seconds;
}

std::string quoted(const fs::path& path) { return "'" + path.string() + "'"; }

/// An app bundle: a big executable, frameworks with versioned links, and thousands of resources of mixed size
/// and compressibility.
fs::path generateApp(const fs::path& root, std::uint64_t totalBytes) {
    const fs::path app = root / "Generated.app" / "Contents";
    std::mt19937_64 random(42);
    std::uint64_t written = 0;
    const auto writeFile = [&](const fs::path& file, std::uint64_t size, bool compressible) {
        fs::create_directories(file.parent_path());
        std::ofstream out(file, std::ios::binary);
        std::vector<std::uint64_t> block(8192);
        while (size > 0) {
            for (auto& word : block)
                word = compressible ? (random() & 0x0F0F0F0F0F0F0F0FULL) : random();
            const auto chunk = std::min<std::uint64_t>(size, block.size() * 8);
            out.write(reinterpret_cast<const char*>(block.data()), static_cast<std::streamsize>(chunk));
            size -= chunk;
        }
        written += 0;
    };
    const std::uint64_t executable = totalBytes / 5;
    writeFile(app / "MacOS" / "Generated", executable, false);
    written += executable;
    for (int f = 0; f < 8; ++f) {
        const fs::path framework = app / "Frameworks" / ("Kit" + std::to_string(f) + ".framework");
        writeFile(framework / "Versions" / "A" / ("Kit" + std::to_string(f)), totalBytes / 40, false);
        written += totalBytes / 40;
        fs::create_directory_symlink("A", framework / "Versions" / "Current");
        fs::create_symlink("Versions/Current/Kit" + std::to_string(f), framework / ("Kit" + std::to_string(f)));
    }
    int index = 0;
    while (written < totalBytes) {
        const std::uint64_t size = 1024 + random() % (600 * 1024);
        writeFile(app / "Resources" / ("group" + std::to_string(index % 50)) / ("item" + std::to_string(index) + ".bin"),
                  size, index % 3 == 0);
        written += size;
        ++index;
    }
    std::cout << "generated " << index + 9 << " files, " << written / 1'000'000 << " MB\n";
    return root / "Generated.app";
}

void row(const std::string& what, double ours, double theirs, const std::string& peer) {
    std::printf("%-8s ours %7.2f s   %-10s %7.2f s   ratio %.2f\n", what.c_str(), ours, peer.c_str(), theirs,
                ours / theirs);
}

} // namespace

int main(int argc, char** argv) {
    const std::uint64_t megabytes = argc > 1 ? std::stoull(argv[1]) : 1000;
    qm::TemporaryFolder folder("qm-bench-");
    const fs::path app = generateApp(folder.path(), megabytes * 1'000'000);
    const fs::path bin = fs::path(QM_BINARY_DIR);
    const fs::path ditto = bin / "standins" / "bin" / "ditto";
    const fs::path digest = bin / "bench" / "qm_digest_files";

    // Warm the page cache once so neither side pays for the first read.
    timed("cat $(find " + quoted(app) + " -type f) > /dev/null");

    const double oursZip = timed(quoted(ditto) + " -c -k --sequesterRsrc --keepParent " + quoted(app) + " " +
                                 quoted(folder.path() / "ours.zip"));
    const double zipTime = timed("cd " + quoted(folder.path()) + " && zip -qry theirs.zip Generated.app");

    const std::string list = "find " + quoted(app) + " -type f -print0 | xargs -0 ";
    const double oursDigest = timed(list + quoted(digest) + " > /dev/null");
    const double shaTime = timed(list + "sha256sum > /dev/null");

    const double oursArchive = timed(quoted(digest) + " " + quoted(folder.path() / "ours.zip") + " > /dev/null");
    const double shaArchive = timed("sha256sum " + quoted(folder.path() / "ours.zip") + " > /dev/null");

    row("zip", oursZip, zipTime, "zip -ry");
    row("digest", oursDigest, shaTime, "sha256sum");
    row("archive", oursArchive, shaArchive, "sha256sum");
    return 0;
}
