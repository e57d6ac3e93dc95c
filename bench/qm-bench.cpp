// The program side of the benchmarks: one subcommand per measured path, each doing exactly what the app does
// on that path. The scripts beside this file generate the input and time this program against a peer.
#include "BenchSupport.hpp"
#include "Diagnostics/Redactor.hpp"
#include "Packaging/FileDigest.hpp"
#include "Persistence/FileStore.hpp"
#include "Platform/Files/Files.hpp"
#include "Platform/Zip/Zip.hpp"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <iostream>
#include <string>
#include <vector>

namespace {

using namespace qm;
namespace fs = std::filesystem;

int usage() {
    std::cerr << "usage: qm-bench digest <file>\n"
                 "       qm-bench zip <folder> <zip>\n"
                 "       qm-bench redact <file> <secret>...\n"
                 "       qm-bench store-generate <data folder> <releases>\n"
                 "       qm-bench store-load <data folder>\n";
    return 64;
}

/// The file mapped read-only and populated in one go (one fault per page would cost more than the work);
/// the pages count once, as the input.
class MappedFile final {
public:
    explicit MappedFile(const fs::path& file) {
        const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
        struct stat info {};
        if (fd < 0 || ::fstat(fd, &info) != 0)
            throw FileError("Couldn't read " + file.string());
        size_ = static_cast<std::size_t>(info.st_size);
        if (size_ > 0)
            data_ = ::mmap(nullptr, size_, PROT_READ, MAP_PRIVATE | MAP_POPULATE, fd, 0);
        ::close(fd);
        if (data_ == MAP_FAILED)
            throw FileError("Couldn't map " + file.string());
    }
    ~MappedFile() {
        if (data_ != nullptr && data_ != MAP_FAILED)
            ::munmap(data_, size_);
    }
    MappedFile(const MappedFile&) = delete;
    MappedFile& operator=(const MappedFile&) = delete;
    std::string_view text() const { return {static_cast<const char*>(data_), size_}; }

private:
    void* data_ = nullptr;
    std::size_t size_ = 0;
};

int run(const std::vector<std::string>& a) {
    if (a.empty())
        return usage();
    const std::string& command = a[0];
    if (command == "digest" && a.size() == 2) {
        const auto digest = Packaging::FileDigest::sha256(a[1]);
        std::cout << digest.sha256 << "  " << a[1] << "\n";
        return 0;
    }
    if (command == "zip" && a.size() == 3) {
        // As the ditto stand-in, which zips apps on the release road, does.
        zip::keepCompressorMemory();
        zip::create(a[1], a[2], fs::path(a[1]).filename().string());
        return 0;
    }
    if (command == "redact" && a.size() >= 3) {
        for (std::size_t i = 2; i < a.size(); ++i)
            Redactor::registerSecret(a[i]);
        const MappedFile input(a[1]);
        // The result streams out through a small buffer, so memory holds the input once and no more.
        std::string buffer;
        constexpr std::size_t bufferSize = std::size_t{1} << 20;
        buffer.reserve(bufferSize);
        bool ok = true;
        Redactor::redact(input.text(), [&](std::string_view piece) {
            if (buffer.size() + piece.size() > bufferSize) {
                ok = ok && files::writeAll(STDOUT_FILENO, buffer);
                buffer.clear();
            }
            if (piece.size() >= bufferSize)
                ok = ok && files::writeAll(STDOUT_FILENO, piece);
            else
                buffer.append(piece);
        });
        ok = ok && files::writeAll(STDOUT_FILENO, buffer);
        return ok ? 0 : 1;
    }
    if (command == "store-generate" && a.size() == 3) {
        FileStore store(a[1]);
        Project project;
        project.id = Uuid::random();
        project.name = "Example";
        store.saveProject(project);
        const int count = std::stoi(a[2]);
        for (int i = 1; i <= count; ++i) {
            store.saveRelease(bench::sampleRelease(project.id, i, "Example"));
        }
        return 0;
    }
    if (command == "store-load" && a.size() == 2) {
        FileStore store(a[1]);
        std::size_t releases = 0;
        for (const auto& project : store.loadProjects())
            releases += store.loadReleases(project.id).size();
        std::cout << releases << "\n";
        return 0;
    }
    return usage();
}

} // namespace

int main(int argc, char** argv) {
    return qm::bench::runMain("qm-bench", argc, argv, run);
}
