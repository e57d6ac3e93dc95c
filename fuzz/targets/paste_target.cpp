// Where the updater's lines go: a small tree of files the input describes, searched for the app's entry point.
// Fields: pairs of a relative path and the file's text. Paths are confined to the tree (empty, "." and ".."
// components are dropped); the answer must be a Swift file inside the tree that really matches.
#include "FuzzInput.hpp"
#include "Platform/Files/Files.hpp"
#include "ProjectIntegration/PasteTargetFinder.hpp"

#include <filesystem>
#include <fstream>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

fs::path confinedPath(const std::string& text) {
    fs::path out;
    std::size_t start = 0;
    while (start <= text.size()) {
        auto end = text.find('/', start);
        if (end == std::string::npos)
            end = text.size();
        const std::string part = text.substr(start, end - start);
        if (!part.empty() && part != "." && part != ".." && part.size() < 200)
            out /= part;
        start = end + 1;
    }
    return out;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const auto parts = qm::fuzz::fields(qm::fuzz::text(data, size));
    static const fs::path root = fs::temp_directory_path() / ("qm-fuzz-paste-" + std::to_string(::getpid()));
    std::error_code ignored;
    fs::remove_all(root, ignored);
    fs::create_directories(root);
    for (std::size_t i = 0; i + 1 < parts.size() && i < 32; i += 2) {
        const fs::path relative = confinedPath(parts[i]);
        if (relative.empty())
            continue;
        const fs::path file = root / relative;
        fs::create_directories(file.parent_path(), ignored);
        std::ofstream out(file, std::ios::binary | std::ios::trunc);
        out.write(parts[i + 1].data(), static_cast<std::streamsize>(parts[i + 1].size()));
    }
    for (const bool swiftUI : {true, false}) {
        const auto found = qm::PasteTargetFinder::find(root, swiftUI, {.swiftFiles = 8, .entries = 64});
        if (!found)
            continue;
        const std::string path = *found;
        if (!path.starts_with(root.string() + "/") || !path.ends_with(".swift") ||
            path.find("/DerivedData/") != std::string::npos)
            __builtin_trap();
        const auto text = qm::files::readIfPresent(path);
        if (!text)
            __builtin_trap();
        if (swiftUI ? !qm::PasteTargetFinder::declaresSwiftUIApp(*text)
                    : text->find("NSApplicationDelegate") == std::string::npos)
            __builtin_trap();
    }
    return 0;
}
