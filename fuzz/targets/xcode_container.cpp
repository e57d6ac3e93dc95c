// A workspace and its projects read the way Xcode lists them: the workspace's contents file (nested groups and
// file references), shared .xcscheme files, and a project file whose targets stand in for schemes when it shares
// none. Fields: W.xcworkspace/contents.xcworkspacedata, the workspace's shared scheme, App/App.xcodeproj's
// project.pbxproj, and (when present) that project's own shared scheme.
#include "FuzzInput.hpp"
#include "Platform/Core/Error.hpp"
#include "ProjectIntegration/XcodeContainer.hpp"
#include "ProjectIntegration/XmlElements.hpp"

#include <filesystem>
#include <fstream>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

void write(const fs::path& file, const std::string& text) {
    fs::create_directories(file.parent_path());
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out.write(text.data(), static_cast<std::streamsize>(text.size()));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    auto parts = qm::fuzz::fields(qm::fuzz::text(data, size));
    const bool projectScheme = parts.size() > 3;
    parts.resize(4);
    (void)qm::readXmlElements(parts[0]);

    static const fs::path base = fs::temp_directory_path() / ("qm-fuzz-container-" + std::to_string(::getpid()));
    const fs::path root = base / "Studio";
    fs::remove_all(root);
    const fs::path workspace = root / "W.xcworkspace";
    const fs::path project = root / "App" / "App.xcodeproj";
    write(workspace / "contents.xcworkspacedata", parts[0]);
    write(workspace / "xcshareddata" / "xcschemes" / "W.xcscheme", parts[1]);
    write(project / "project.pbxproj", parts[2]);
    if (projectScheme)
        write(project / "xcshareddata" / "xcschemes" / "App.xcscheme", parts[3]);

    for (const auto& container : {workspace, project}) {
        try {
            const auto opened = qm::XcodeContainer::open(container);
            const auto schemes = opened.schemes();
            for (std::size_t i = 1; i < schemes.size(); ++i)
                if (!(schemes[i - 1].name < schemes[i].name))
                    __builtin_trap(); // sorted, each name once
        } catch (const qm::Error&) {
        }
    }
    fs::remove_all(root);
    return 0;
}
