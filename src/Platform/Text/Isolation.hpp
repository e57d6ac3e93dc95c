#pragma once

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

} // namespace qm::text
