#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

// Two readers of curl's standard error. Both take text, so a fuzz target can drive them directly.
namespace qm {

/// The lines of a text cut at every newline character (LF, VT, FF, CR, U+0085, U+2028, U+2029), empty lines left
/// out; with `trimSpaces`, spaces and tabs are trimmed from both ends first. The views point into `text`.
std::vector<std::string_view> curlOutputLines(std::string_view text, bool trimSpaces = true);

/// The message of a failed run: the text after "curl: (N)" on the last line that holds it (anywhere in the line:
/// the error may follow a progress bar), else the last line that isn't progress-bar output, else "".
std::string curlErrorMessage(std::string_view errorText);

/// The last percentage of curl's progress bar in a chunk, as a fraction between 0 and 1; none when no line of
/// the chunk ends in a percentage between 0 and 100.
std::optional<double> curlProgressFraction(std::string_view chunk);

} // namespace qm
