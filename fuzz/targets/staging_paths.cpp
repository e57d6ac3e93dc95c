// Names and stored folders that reach the file system: an app's name and a track's name from a project record or
// an imported history, a release's stored staging folder, and the system's os-release text. A staged feed update's
// folder must stay two levels below its base, and a stored folder is trusted only inside the releases folder.
#include "FuzzInput.hpp"
#include "Quillmark/Model/DiagnosticsSummary.hpp"
#include "Quillmark/Model/StagingFolders.hpp"

#include <cstdio>
#include <cstdlib>

namespace {

[[noreturn]] void fail(const char* what) {
    std::fprintf(stderr, "%s\n", what);
    std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    auto parts = qm::fuzz::fields(qm::fuzz::text(data, size));
    parts.resize(5);
    const std::filesystem::path base = "/nonexistent-fuzz-root/Releases";
    const qm::Timestamp time{std::chrono::milliseconds(1746194602750)};
    const auto folder = qm::StagingFolders::feedUpdateFolder(
        base, parts[0], parts[1].empty() ? std::nullopt : std::optional<std::string>(parts[1]), time);
    if (folder.lexically_normal().parent_path().parent_path() != base)
        fail("a feed update folder left its base");
    if (folder.string().find('\0') != std::string::npos)
        fail("a feed update folder holds a NUL");
    if (const auto trusted = qm::StagingFolders::trustedStagedFolder(parts[2], base, std::nullopt)) {
        const auto normal = trusted->lexically_normal().string();
        if (normal.rfind(base.string() + "/", 0) != 0)
            fail("a stored folder outside the releases folder was trusted");
    }
    if (const auto file = qm::StagingFolders::trustedStagedFile(parts[2], parts[4], base, std::nullopt)) {
        if (file->lexically_normal().parent_path().string().rfind(base.string() + "/", 0) != 0)
            fail("a staged feed file outside the releases folder was trusted");
        if (!qm::StagingFolders::isFileName(file->filename().string()))
            fail("a staged feed file isn't one name");
    }
    if (const auto name = qm::osReleasePrettyName(parts[3]))
        for (const char c : *name)
            if (static_cast<unsigned char>(c) < 0x20)
                fail("a control character reached the summary");
    return 0;
}
