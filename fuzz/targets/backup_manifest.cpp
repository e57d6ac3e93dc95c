// A backup's manifest.json in the project's backups folder: it names files to put back, so it is checked
// like any outside input. Listing the folder must skip what doesn't belong, and never read outside it. The same
// text also stands as the backup's written.json, the digests an undo compares the project's files with.
#include "FuzzInput.hpp"
#include "Platform/Core/Error.hpp"
#include "ProjectIntegration/BackupManager.hpp"
#include "ProjectIntegration/BackupRecord.hpp"

#include <filesystem>
#include <fstream>
#include <unistd.h>

namespace fs = std::filesystem;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const auto text = qm::fuzz::text(data, size);
    try {
        const auto record = qm::BackupRecord::fromManifest(text);
        (void)record.manifestText();
    } catch (const qm::Error&) {
    }
    (void)qm::BackupManager::writtenDigestsFrom(text);

    static const fs::path root = fs::temp_directory_path() / ("qm-fuzz-backups-" + std::to_string(::getpid()));
    fs::remove_all(root);
    fs::create_directories(root / "20240305-090000-000");
    {
        std::ofstream out(root / "20240305-090000-000" / "manifest.json", std::ios::binary);
        out.write(text.data(), static_cast<std::streamsize>(text.size()));
    }
    {
        std::ofstream out(root / "20240305-090000-000" / "written.json", std::ios::binary);
        out.write(text.data(), static_cast<std::streamsize>(text.size()));
    }
    try {
        qm::BackupManager manager(root);
        for (const auto& record : manager.list())
            (void)manager.writtenDigests(record);
    } catch (const qm::Error&) {
    }
    fs::remove_all(root);
    return 0;
}
