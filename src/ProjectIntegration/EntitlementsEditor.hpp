#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace qm {

/// Adds strings to an array of an entitlements file, in its text.
namespace EntitlementsEditor {

/// The items not yet in the key's array are added (the array is made when missing, a lone string value kept as
/// its first item); the text unchanged when every item is there or the text has no outline.
std::string addArrayItems(std::string_view text, std::string_view key, const std::vector<std::string>& items);

} // namespace EntitlementsEditor
} // namespace qm
