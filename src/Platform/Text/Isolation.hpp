#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace qm::text {

/// A user's text (a name of an app, a track, a file or a server) as it goes into one of our sentences: set apart
/// between FIRST STRONG ISOLATE and POP DIRECTIONAL ISOLATE when it holds right-to-left letters, Arabic digits or
/// direction controls, so it takes its own direction and leaves the sentence's words and numbers in their order.
/// Text without them reads the same either way and is returned as it is.
std::string isolated(std::string_view s);
/// A path as our texts show it: each of its folder and file names set apart (`isolated`), so a right-to-left name
/// doesn't move the slashes and the names after it ("~/Releases/<Hebrew name>/Tally 1.0 (5)").
std::string isolatedPath(std::string_view path);

/// The first direction control in s, if any: an embedding, override or isolate (U+202A to U+202E, U+2066 to
/// U+2069), an invisible character that turns the text after it around ("Tally\u202Etxt.exe" reads "Tallyexe.txt").
std::optional<char32_t> firstDirectionControl(std::string_view s);
/// s with its direction controls left out, for a file name made from a name: none can hide the name's ending.
std::string withoutDirectionControls(std::string_view s);

} // namespace qm::text
