// A history file from another machine, imported into a store of its own. Afterwards nothing may exist outside
// the store's folder but the zip itself.
#include "FuzzInput.hpp"
#include "Platform/Core/Error.hpp"
#include "Persistence/FileStore.hpp"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <unistd.h>

namespace fs = std::filesystem;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const fs::path base = [] {
        auto folder = fs::temp_directory_path() / ("qm-fuzz-history-" + std::to_string(::getpid()));
        fs::create_directories(folder);
        return folder;
    }();
    const fs::path world = base / "world";
    fs::remove_all(world);
    fs::create_directories(world / "store");
    const fs::path zip = world / "history.zip";
    {
        std::ofstream out(zip, std::ios::binary);
        out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    }
    try {
        qm::FileStore store(world / "store");
        (void)store.importHistory(zip);
    } catch (const qm::Error&) {
    }
    for (const auto& entry : fs::directory_iterator(world)) {
        const auto name = entry.path().filename();
        if (name != "store" && name != "history.zip") {
            std::fprintf(stderr, "import wrote outside its store: %s\n", entry.path().c_str());
            std::abort();
        }
    }
    fs::remove_all(world);
    return 0;
}
