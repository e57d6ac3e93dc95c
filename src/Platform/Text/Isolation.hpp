#pragma once

#include <string>
#include <string_view>

namespace qm::text {

/// A user's text (a name of an app, a track, a file or a server) as it goes into one of our sentences: set apart
/// between FIRST STRONG ISOLATE and POP DIRECTIONAL ISOLATE when it holds right-to-left letters, Arabic digits or
/// direction controls, so it takes its own direction and leaves the sentence's words and numbers in their order.
/// Text without them reads the same either way and is returned as it is.
std::string isolated(std::string_view s);

} // namespace qm::text
