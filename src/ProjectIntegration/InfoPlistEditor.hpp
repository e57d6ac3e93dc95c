#pragma once

#include "ProjectIntegration/SetupError.hpp"

#include <filesystem>
#include <string>
#include <string_view>

namespace qm {

/// Sets keys of an XML Info.plist in its text, keeping every other character. A text it can't make sense of (a
/// binary list, a key whose value is not a string) comes back unchanged; callers check that an edit took.
namespace InfoPlistEditor {

/// The first "<key>K</key>" anywhere in the text gets the string value; a missing key is added at the end of
/// the top-level dictionary.
std::string setString(std::string_view text, std::string_view key, std::string_view value);
/// The top-level key's value becomes "<true/>" or "<false/>", whatever it was; a missing key is added.
std::string setBool(std::string_view text, std::string_view key, bool value);

/// The refusal for a property list that can't be edited safely as text: "Quillmark can't edit <file name>,
/// because it isn't a plain property list. Add Sparkle's sandbox settings in Xcode instead."
SetupError notPlainPlistError(const std::filesystem::path& path);

} // namespace InfoPlistEditor
} // namespace qm
