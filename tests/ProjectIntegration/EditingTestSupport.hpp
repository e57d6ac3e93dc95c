#pragma once

#include "Platform/Files/Files.hpp"
#include "ReleaseCore/Tools/ProcessToolRunner.hpp"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <string>
#include <vector>

namespace qm::testing {

namespace fs = std::filesystem;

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

/// Runs a Python script from this folder with Debian's interpreter (not a user's own python3 on PATH).
inline ToolOutput runPython(const std::string& script, std::vector<std::string> arguments) {
    arguments.insert(arguments.begin(), std::string(QM_TEST_DATA_DIR) + "/" + script);
    return runTool("/usr/bin/python3", std::move(arguments));
}

} // namespace qm::testing
