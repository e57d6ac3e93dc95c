#pragma once

#include "Platform/Json/Json.hpp"

#include <array>
#include <string_view>

namespace qm {

/// A manual setup step that remains after the setup was applied.
enum class PendingSetupItem { keyBackup, updaterHookup, setupCheck };

inline constexpr std::array<PendingSetupItem, 3> allPendingSetupItems{
    PendingSetupItem::keyBackup, PendingSetupItem::updaterHookup, PendingSetupItem::setupCheck};

namespace json {
template <> struct EnumTraits<PendingSetupItem> {
    static constexpr std::array<std::pair<PendingSetupItem, std::string_view>, 3> cases{{
        {PendingSetupItem::keyBackup, "keyBackup"},
        {PendingSetupItem::updaterHookup, "updaterHookup"},
        {PendingSetupItem::setupCheck, "setupCheck"},
    }};
};
} // namespace json

} // namespace qm
