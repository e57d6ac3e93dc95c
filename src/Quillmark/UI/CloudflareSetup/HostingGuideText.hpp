#pragma once

#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

namespace qm {

/// A stretch of a guide sentence in one look.
struct HostingGuideRun {
    std::string text;
    bool bold = false;
    bool code = false; ///< in the monospaced face

    bool operator==(const HostingGuideRun&) const = default;
};

/// One sentence of the hosting guide as styled runs, shown as plain text in those looks.
using HostingGuideText = std::vector<HostingGuideRun>;

/// A sentence that is all one plain run.
HostingGuideText plainGuideText(std::string text);

/// The guide's own Markdown sentence with values put in: "%1" to "%9" in `pattern` are replaced by the values in
/// order, each set apart as `text::sentence` sets a name apart. Only the pattern is read as Markdown (cmark-gfm):
/// "**" makes bold and backticks make code, so a value holding "**", a backtick or anything else never changes the
/// look or the words around it.
/// A soft or hard break becomes a space.
HostingGuideText guideMarkdown(std::string_view pattern, std::initializer_list<std::string_view> values = {});

/// The words of a sentence without their looks.
std::string plainText(const HostingGuideText& text);

} // namespace qm
