/*
 * Builds tool paths under one root folder, taken from QM_TOOL_ROOT or, when that is missing or
 * empty, from a path fixed at compile time.
 */
#include "ReleaseCore/Tools/ToolPaths.hpp"

#include "ReleaseCore/Tools/ProcessToolRunner.hpp"

#ifndef QM_DEFAULT_TOOL_ROOT
#define QM_DEFAULT_TOOL_ROOT "/usr/libexec/quillmark/standins"
#endif

namespace qm {

ToolPaths ToolPaths::fromEnvironment(const std::map<std::string, std::string>& environment) {
    auto it = environment.find("QM_TOOL_ROOT");
    if (it != environment.end() && !it->second.empty())
        return ToolPaths(it->second);
    return ToolPaths(defaultRoot());
}

ToolPaths ToolPaths::standard() {
    return fromEnvironment(ProcessToolRunner::processEnvironment());
}

std::filesystem::path ToolPaths::defaultRoot() {
    return QM_DEFAULT_TOOL_ROOT;
}

std::string ToolPaths::tool(const std::string& name) const {
    // "ditto" under root "/opt/t" gives "/opt/t/ditto"; an absolute name would replace the root,
    // as operator/ does.
    return (root_ / name).string();
}

} // namespace qm
