/*
 * Turns a short Markdown pattern and its values into styled runs. `marked` swaps the placeholders
 * for marker characters, cmark parses the result, and `guideMarkdown` walks the tree, handing each
 * piece of text to `append` with the look in force. `append` puts the values in only then, after
 * parsing, which is why their content can't affect the styling.
 */
#include "Quillmark/UI/CloudflareSetup/HostingGuideText.hpp"

#include "Platform/Text/Isolation.hpp"

#include <cmark-gfm.h>

#include <memory>

namespace qm {

namespace {

// Each value stands in the pattern as one private-use character while cmark reads it, so cmark never sees it.
constexpr char32_t firstMarker = 0xE000;
// One marker for each of "%1" to "%9", so U+E000 to U+E008.
constexpr int markerCount = 9;

// Writes the three-byte UTF-8 form only, which fits U+0800 to U+FFFF and so the markers. U+E001
// becomes the bytes EE 80 81.
std::string utf8(char32_t c) {
    std::string out;
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
    return out;
}

/// The pattern with "%N" made a marker; "%" followed by anything else stays.
std::string marked(std::string_view pattern, std::size_t valueCount) {
    std::string out;
    for (std::size_t i = 0; i < pattern.size(); ++i) {
        if (pattern[i] == '%' && i + 1 < pattern.size() && pattern[i + 1] >= '1' && pattern[i + 1] <= '9') {
            // Only one digit is read: "%10" is the first value followed by "0". A number beyond
            // the given values stays as written, so "%3" with two values remains "%3".
            const auto index = static_cast<std::size_t>(pattern[i + 1] - '1');
            if (index < valueCount) {
                out += utf8(firstMarker + static_cast<char32_t>(index));
                ++i;
                continue;
            }
        }
        out += pattern[i];
    }
    return out;
}

/// Appends a literal, with its markers replaced by their values, in one look.
void append(HostingGuideText& text, std::string_view literal, bool bold, bool code,
            const std::vector<std::string_view>& values) {
    std::string words;
    for (std::size_t i = 0; i < literal.size();) {
        // 0xEE leads the UTF-8 form of U+E000 to U+EFFF, so the character is decoded and its range
        // checked before it counts as a marker. The bytes EE 80 82 give U+E002, the third value.
        // Inserted values go straight to the output and are not searched for markers.
        if (i + 2 < literal.size() && static_cast<unsigned char>(literal[i]) == 0xEE) {
            const char32_t c = (static_cast<char32_t>(literal[i] & 0x0F) << 12) |
                               (static_cast<char32_t>(literal[i + 1] & 0x3F) << 6) |
                               static_cast<char32_t>(literal[i + 2] & 0x3F);
            if (c >= firstMarker && c < firstMarker + markerCount && c - firstMarker < values.size()) {
                words += text::isolated(values[c - firstMarker]);
                i += 3;
                continue;
            }
        }
        words += literal[i++];
    }
    if (words.empty())
        return;
    // cmark may split one stretch of words into several text nodes; joining neighbours of the same
    // look makes them one run again.
    if (!text.empty() && text.back().bold == bold && text.back().code == code)
        text.back().text += words;
    else
        text.push_back({std::move(words), bold, code});
}

struct NodeFree {
    void operator()(cmark_node* node) const { cmark_node_free(node); }
};
struct IterFree {
    void operator()(cmark_iter* iter) const { cmark_iter_free(iter); }
};

} // namespace

HostingGuideText plainGuideText(std::string text) {
    // Empty text gives no runs at all, as in `append`, rather than one empty run.
    if (text.empty())
        return {};
    return {HostingGuideRun{std::move(text), false, false}};
}

HostingGuideText guideMarkdown(std::string_view pattern, std::initializer_list<std::string_view> values) {
    const std::vector<std::string_view> given(values);
    const std::string source = marked(pattern, given.size());
    std::unique_ptr<cmark_node, NodeFree> document(cmark_parse_document(source.data(), source.size(), 0));
    HostingGuideText text;
    if (!document)
        return plainGuideText(std::string(pattern));
    // Declared after the document, so it is freed before the tree it walks.
    std::unique_ptr<cmark_iter, IterFree> iter(cmark_iter_new(document.get()));
    // A depth, not a flag, so leaving an inner strong node doesn't end the bold of an outer one.
    // "Press **%1** now" gives a plain run, a bold run with the value and a plain run.
    int strong = 0;
    bool firstParagraph = true;
    for (cmark_event_type event; (event = cmark_iter_next(iter.get())) != CMARK_EVENT_DONE;) {
        cmark_node* node = cmark_iter_get_node(iter.get());
        const auto type = cmark_node_get_type(node);
        const bool entering = event == CMARK_EVENT_ENTER;
        if (type == CMARK_NODE_STRONG) {
            strong += entering ? 1 : -1;
        } else if (type == CMARK_NODE_PARAGRAPH && entering) {
            // Paragraphs are joined by one space, with none before the first.
            if (!firstParagraph)
                append(text, " ", strong > 0, false, given);
            firstParagraph = false;
        } else if (type == CMARK_NODE_TEXT || type == CMARK_NODE_HTML_INLINE) {
            // Inline HTML in a pattern is shown as its literal characters. Code blocks and HTML
            // blocks match no branch here, so a pattern indented by four spaces gives no words.
            append(text, cmark_node_get_literal(node), strong > 0, false, given);
        } else if (type == CMARK_NODE_CODE) {
            append(text, cmark_node_get_literal(node), strong > 0, true, given);
        } else if (type == CMARK_NODE_SOFTBREAK || type == CMARK_NODE_LINEBREAK) {
            append(text, " ", strong > 0, false, given);
        }
    }
    return text;
}

std::string plainText(const HostingGuideText& text) {
    std::string out;
    for (const auto& run : text)
        out += run.text;
    return out;
}

} // namespace qm
