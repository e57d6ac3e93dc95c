#pragma once

// What the inspection tests share: the stand-ins in the build tree, run through the real tool runner, and a
// private copy of a sample project.

#include "Platform/Files/Files.hpp"
#include "ReleaseCore/Tools/ProcessToolRunner.hpp"
#include "ReleaseCore/Tools/ToolPaths.hpp"

#include <filesystem>
#include <map>
#include <string>

namespace qm::testing {

inline std::filesystem::path standinRoot() { return std::filesystem::path(QM_BINARY_DIR) / "standins/bin"; }
inline ToolPaths standinPaths() { return ToolPaths(standinRoot()); }
inline std::filesystem::path sampleProjects() { return std::filesystem::path(QM_SOURCE_DIR) / "tests/data/projects"; }

/// The process's environment with git kept inside `ceiling` (a temporary folder never finds this checkout)
/// and any Xcode state switch of the caller's shell removed.
inline std::map<std::string, std::string> testEnvironment(const std::filesystem::path& ceiling) {
    auto environment = ProcessToolRunner::processEnvironment();
    environment["GIT_CEILING_DIRECTORIES"] = ceiling.string();
    environment.erase("QM_STANDIN_XCODE_STATE");
    environment.erase("DEVELOPER_DIR");
    return environment;
}

/// A copy of one sample project folder in a private temporary folder.
struct SampleCopy {
    TemporaryFolder folder{"qm-inspect-"};
    std::filesystem::path root;

    explicit SampleCopy(const std::string& name) : root(folder.path() / name) {
        std::filesystem::copy(sampleProjects() / name, root, std::filesystem::copy_options::recursive);
    }
};

} // namespace qm::testing
