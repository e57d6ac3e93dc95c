#pragma once

#include "Platform/Json/Json.hpp"

#include <array>
#include <string_view>

namespace qm {

/// Whether the connected container is an Xcode project or a workspace.
enum class ContainerKind { project, workspace };

/// "xcodeproj" or "xcworkspace".
inline std::string_view fileExtension(ContainerKind kind) {
    return kind == ContainerKind::workspace ? "xcworkspace" : "xcodeproj";
}

namespace json {
template <> struct EnumTraits<ContainerKind> {
    static constexpr std::array<std::pair<ContainerKind, std::string_view>, 2> cases{{
        {ContainerKind::project, "project"},
        {ContainerKind::workspace, "workspace"},
    }};
};
} // namespace json

} // namespace qm
