#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace qm::SourceCode {

/// The languages whose comments and string literals are told apart from code.
enum class Language { swift, objectiveC };

/// The language of a source file by its extension ("swift"; "m", "mm", "h"), none for anything else.
std::optional<Language> languageOf(std::string_view lowercaseExtension);

/// `text` with every comment and string (and, in Objective-C, character) literal turned into blanks, line ends
/// kept: what is left is the code the compiler sees. Swift's block comments nest and its strings may be
/// multi-line ("""…""") or raw (#"…"#); Objective-C's don't and aren't.
std::string codeOnly(std::string_view text, Language language);

} // namespace qm::SourceCode
