#pragma once

#include "ReleaseCore/Tools/ProcessToolRunner.hpp"
#include "ReleaseCore/Tools/ToolPaths.hpp"

#include <map>
#include <string>

namespace qm::testing_support {

/// The stand-in tools built beside these tests.
inline ToolPaths standinTools() {
    return ToolPaths(QM_BINARY_DIR "/standins/bin");
}

/// This process's environment without the settings that steer the stand-in Xcode, plus `extra`.
inline std::map<std::string, std::string> standinEnvironment(const std::map<std::string, std::string>& extra = {}) {
    auto environment = ProcessToolRunner::processEnvironment();
    for (const char* name : {"DEVELOPER_DIR", "QM_STANDIN_DEVELOPER_DIR", "QM_STANDIN_XCODE_STATE",
                             "QM_STANDIN_XCODE_VERSION", "QM_STANDIN_XCODE_BUILD"})
        environment.erase(name);
    for (const auto& [name, value] : extra)
        environment[name] = value;
    return environment;
}

} // namespace qm::testing_support
