/*
 * Finds where the top-level entries of an XML property list sit in its text, and inserts new
 * entries there without rewriting the rest. The parser is a single forward scan over tags that
 * tracks container depth and one pending key; it stops at the root's end and gives nothing if the
 * text runs out first. Insertion parses the text afresh, then uses either the root's closing tag
 * or its self-closing tag as the anchor. Ranges are byte offsets into the parsed text, with the
 * end exclusive, so they go stale after an edit.
 */
#include "ProjectIntegration/PlistOutline.hpp"

#include "ProjectIntegration/WhiteSpace.hpp"

namespace qm {
namespace {

bool startsWith(std::string_view text, std::size_t at, std::string_view prefix) {
    return text.substr(at, prefix.size()) == prefix;
}

bool isTagNameEnd(char c) {
    return c == '/' || c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
}

} // namespace

// Position 0 is handled apart because subtracting one would wrap around. In "ab\ncd", position 5
// gives "cd" and position 3, just after the line feed, gives an empty view.
std::string_view lineUpTo(std::string_view text, std::size_t position) {
    const std::size_t lf = position == 0 ? std::string_view::npos : text.rfind('\n', position - 1);
    const std::size_t start = lf == std::string_view::npos ? 0 : lf + 1;
    return text.substr(start, position - start);
}

// Works in one pass over the input, so the ampersands it writes are not escaped a second time.
std::string xmlEscaped(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        if (c == '&')
            out += "&amp;";
        else if (c == '<')
            out += "&lt;";
        else if (c == '>')
            out += "&gt;";
        else
            out += c;
    }
    return out;
}

std::optional<PlistOutline> PlistOutline::parse(std::string_view text) {
    PlistOutline outline;
    std::size_t position = 0;
    int depth = 0;
    // Set between a root-level key and its value; record pairs the two and clears it, so it must
    // only be called while a key is pending.
    std::optional<std::pair<std::string, TextRange>> pendingKey;
    std::size_t valueStart = 0;

    auto record = [&](TextRange value) {
        outline.entries.push_back({pendingKey->first, pendingKey->second, value});
        pendingKey.reset();
    };

    while (true) {
        const std::size_t open = text.find('<', position);
        if (open == std::string_view::npos)
            return std::nullopt;
        // Comments go first, as they may contain angle brackets that would otherwise be taken for
        // tags.
        if (startsWith(text, open, "<!--")) {
            const std::size_t end = text.find("-->", open);
            if (end == std::string_view::npos)
                return std::nullopt;
            position = end + 3;
            continue;
        }
        const std::size_t gt = text.find('>', open);
        if (gt == std::string_view::npos)
            return std::nullopt;
        const TextRange tag{open, gt + 1};
        if (startsWith(text, open, "<?") || startsWith(text, open, "<!")) {
            position = tag.end;
            continue;
        }
        const std::string_view inside = text.substr(open + 1, gt - open - 1);
        const bool closing = !inside.empty() && inside.front() == '/';
        const bool selfClosing = !inside.empty() && inside.back() == '/';
        // Slashes are stripped from the front and end the name at the back, so opening, closing
        // and self-closing forms all yield the same name.
        std::size_t nameStart = 0;
        while (nameStart < inside.size() && inside[nameStart] == '/')
            ++nameStart;
        std::size_t nameEnd = nameStart;
        while (nameEnd < inside.size() && !isTagNameEnd(inside[nameEnd]))
            ++nameEnd;
        const std::string_view name = inside.substr(nameStart, nameEnd - nameStart);

        if (name == "plist") {
            position = tag.end;
            continue;
        }
        if (name == "dict" || name == "array") {
            // A self-closing root has no closing tag to insert before, so its whole range is kept
            // for replacement.
            if (selfClosing && depth == 0) {
                outline.emptyRoot = tag;
                return outline;
            }
            if (selfClosing && depth == 1 && pendingKey) {
                record(tag);
            } else if (selfClosing) {
                // an empty container deeper down: nothing to count
            } else if (closing && depth == 1) {
                outline.close = tag;
                return outline;
            } else if (closing && depth == 2) {
                // This closes a container directly below the root. Its value runs from the opening
                // tag noted in valueStart to here, nested content included; keys inside it were
                // not recorded because depth was above 1.
                if (pendingKey)
                    record({valueStart, tag.end});
                depth = 1;
            } else if (closing) {
                --depth;
            } else {
                if (depth == 1 && pendingKey)
                    valueStart = open;
                ++depth;
            }
            position = tag.end;
            continue;
        }
        if (closing) {
            position = tag.end;
            continue;
        }
        if (selfClosing) {
            if (depth == 1 && pendingKey)
                record(tag);
            position = tag.end;
            continue;
        }
        // Elements other than containers are crossed in one jump to their closing tag, so their
        // content is not scanned for tags.
        const std::string closeTag = "</" + std::string(name) + ">";
        const std::size_t closeAt = text.find(closeTag, tag.end);
        if (closeAt == std::string_view::npos)
            return std::nullopt;
        const std::size_t elementEnd = closeAt + closeTag.size();
        if (name == "key" && depth == 1 && !pendingKey) {
            const auto key = whitespace::trimmed(text.substr(tag.end, closeAt - tag.end));
            pendingKey.emplace(std::string(key), TextRange{open, elementEnd});
        } else if (depth == 1 && pendingKey) {
            record({open, elementEnd});
        }
        position = elementEnd;
    }
}

const PlistOutline::Entry* PlistOutline::entry(std::string_view key) const {
    for (const auto& e : entries)
        if (e.key == key)
            return &e;
    return nullptr;
}

std::string PlistOutline::insertEntries(const std::vector<std::string>& lines, std::string_view text) {
    const auto outline = parse(text);
    // Text that can't be outlined comes back unchanged, so a caller has to check that the entries
    // arrived.
    if (!outline)
        return std::string(text);
    std::string out(text);
    if (outline->close) {
        const std::size_t p = outline->close->begin;
        const std::string_view before = lineUpTo(text, p);
        std::string inserted;
        // The closing tag stands alone on its line, so the new lines go in at that line's start,
        // one tab deeper than the tag. With a one-tab closing tag, entries get two tabs and the
        // tag keeps its own.
        if (whitespace::isAll(before)) {
            for (const auto& line : lines)
                inserted += std::string(before) + "\t" + line + "\n";
            out.insert(p - before.size(), inserted);
        } else {
            // Something else precedes the closing tag on its line, so a line feed is put in first
            // and the tag ends up on a line of its own.
            inserted = "\n";
            for (const auto& line : lines)
                inserted += "\t" + line + "\n";
            out.insert(p, inserted);
        }
        return out;
    }
    // A successful parse sets either the closing tag or the empty root, so this access is valid
    // here.
    const TextRange root = *outline->emptyRoot;
    const std::string_view upToRoot = lineUpTo(text, root.begin);
    const std::string indentation(upToRoot.substr(0, whitespace::leading(upToRoot)));
    // The first line gets no indentation because the replacement begins at the tag, behind the
    // white space already there; the entry lines and the closing line need it added.
    std::string replacement = "<dict>\n";
    for (const auto& line : lines)
        replacement += indentation + "\t" + line + "\n";
    replacement += indentation + "</dict>";
    out.replace(root.begin, root.end - root.begin, replacement);
    return out;
}

} // namespace qm
