#pragma once

#include "Platform/Crypto/Hex.hpp"
#include "Platform/Crypto/Sha256.hpp"
#include "Platform/Files/Files.hpp"
#include "ReleaseCore/Tools/ProcessToolRunner.hpp"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace qm::testing {

namespace fs = std::filesystem;

/// The Tiny fixture's objects: the app target's Debug and Release build configurations, the project's two
/// configurations, the project, the app target, its frameworks phase and the build file in it.
inline const std::string debugID = "A1000000000000000000000B";
inline const std::string releaseID = "A1000000000000000000000C";
inline const std::string projectDebugID = "A1000000000000000000000F";
inline const std::string projectReleaseID = "A10000000000000000000010";
inline const std::string projectID = "A1000000000000000000000A";
inline const std::string targetID = "A10000000000000000000008";
inline const std::string frameworksID = "A10000000000000000000004";
inline const std::string buildFileID = "A10000000000000000000001";

inline ToolOutput runTool(const std::string& executable, std::vector<std::string> arguments) {
    static ProcessToolRunner runner(ProcessToolRunner::processEnvironment());
    return runner.runCollectingOutput(CommandPlan{executable, std::move(arguments), {}, std::nullopt, 120.0});
}

inline void writeFile(const fs::path& path, const std::string& text) {
    fs::create_directories(path.parent_path());
    files::writeAtomically(path, text);
}

inline std::string readFile(const fs::path& path) {
    return files::read(path);
}

/// The file's permission bits (a link followed).
inline mode_t modeOf(const fs::path& path) {
    struct stat info {};
    ::stat(path.c_str(), &info);
    return info.st_mode & 07777;
}

/// Every item under the folder, hidden ones included: a file as its permission bits and the digest of its bytes, a
/// link as its text, a folder as its permission bits. Equal states mean the folder is byte for byte as it was.
inline std::map<std::string, std::string> folderState(const fs::path& folder) {
    std::map<std::string, std::string> state;
    for (const auto& entry : fs::recursive_directory_iterator(folder)) {
        const auto relative = entry.path().lexically_relative(folder).string();
        const auto mode = std::to_string(modeOf(entry.path()));
        if (entry.is_symlink())
            state[relative] = "link to " + fs::read_symlink(entry.path()).string();
        else if (entry.is_directory())
            state[relative] = "folder " + mode;
        else
            state[relative] = "file " + mode + " " + hex::encode(Sha256::digest(readFile(entry.path())));
    }
    return state;
}

/// Runs a Python script from this folder with Debian's interpreter (not a user's own python3 on PATH).
inline ToolOutput runPython(const std::string& script, std::vector<std::string> arguments) {
    arguments.insert(arguments.begin(), std::string(QM_TEST_DATA_DIR) + "/" + script);
    return runTool("/usr/bin/python3", std::move(arguments));
}

} // namespace qm::testing
