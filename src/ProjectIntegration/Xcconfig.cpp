/*
 * Reads and rewrites "key = value" lines of .xcconfig text, and finds the file an #include line
 * names. It works line by line on text alone: following includes is left to the caller. Rewriting
 * leaves the other lines as they are and keeps the indentation, closing semicolon and comment of
 * the lines it changes.
 */
#include "ProjectIntegration/Xcconfig.hpp"

#include "ProjectIntegration/WhiteSpace.hpp"

#include <vector>

namespace qm::Xcconfig {
namespace {

std::vector<std::string_view> cutLines(std::string_view text) {
    std::vector<std::string_view> out;
    std::size_t start = 0;
    while (true) {
        const std::size_t lf = text.find('\n', start);
        if (lf == std::string_view::npos) {
            // The part after the last line end is a line too, even if empty: "a\n" gives "a" and
            // "", so joining the lines with line ends restores the text exactly.
            out.push_back(text.substr(start));
            return out;
        }
        out.push_back(text.substr(start, lf - start));
        start = lf + 1;
    }
}

/// Where the text after "=" starts when the line assigns the key; none otherwise.
std::optional<std::size_t> assignment(std::string_view line, std::string_view key) {
    const std::string_view trimmed = whitespace::trimmedHorizontal(line);
    if (key.empty() || !trimmed.starts_with(key))
        return std::nullopt;
    const std::string_view rest = trimmed.substr(key.size());
    const std::size_t gap = whitespace::leading(rest);
    // The next character after the gap must be "=", so a longer name that merely starts with the
    // key doesn't match, nor does a conditional one such as KEY[sdk=…].
    if (gap >= rest.size() || rest[gap] != '=')
        return std::nullopt;
    // Counts from the start of the untrimmed line. For "  A = 1" and key A that is 2 + 1 + 1 + 1 =
    // 5, just past the "=".
    return static_cast<std::size_t>(trimmed.data() - line.data()) + key.size() + gap + 1;
}

std::string_view leadingSpacesAndTabs(std::string_view line) {
    std::size_t n = 0;
    while (n < line.size() && (line[n] == ' ' || line[n] == '\t'))
        ++n;
    return line.substr(0, n);
}

std::string_view trimmedSpacesAndTabs(std::string_view text) {
    const std::size_t start = text.find_first_not_of(" \t");
    if (start == std::string_view::npos)
        return {};
    const std::size_t end = text.find_last_not_of(" \t");
    return text.substr(start, end - start + 1);
}

} // namespace

// Every line that assigns the key is rewritten. With the value 2, "  A = 1; // note" becomes "  A
// = 2; // note".
std::optional<std::string> setValue(std::string_view text, std::string_view key, std::string_view value) {
    bool rewritten = false;
    std::string out;
    out.reserve(text.size());
    bool first = true;
    for (const auto line : cutLines(text)) {
        if (!first)
            out += '\n';
        first = false;
        const auto valueAt = assignment(line, key);
        if (!valueAt) {
            out += line;
            continue;
        }
        // Noted even if the value stays the same, so none means only that no line assigns the key.
        rewritten = true;
        out += leadingSpacesAndTabs(line);
        out += key;
        out += " = ";
        out += value;
        const std::string_view after = line.substr(*valueAt);
        const std::size_t comment = after.find("//");
        // Looks only before the comment, so a semicolon inside the comment isn't taken for the
        // closing one.
        if (whitespace::trimmed(after.substr(0, comment)).ends_with(';'))
            out += ';';
        if (comment != std::string_view::npos) {
            out += ' ';
            out += whitespace::trimmed(after.substr(comment));
        }
    }
    if (!rewritten)
        return std::nullopt;
    return out;
}

// The first assignment in the text wins. "A = 1.2; // note" loses its comment, then its semicolon,
// and gives "1.2"; "A =" gives the empty text rather than none.
std::optional<std::string> value(std::string_view text, std::string_view key) {
    for (const auto line : cutLines(text)) {
        const std::string_view trimmed = trimmedSpacesAndTabs(line);
        if (key.empty() || !trimmed.starts_with(key))
            continue;
        const std::string_view rest = trimmed.substr(key.size());
        const std::size_t gap = whitespace::leading(rest);
        if (gap >= rest.size() || rest[gap] != '=')
            continue;
        std::string_view found = rest.substr(gap + 1);
        if (const std::size_t comment = found.find("//"); comment != std::string_view::npos)
            found = found.substr(0, comment);
        found = trimmedSpacesAndTabs(found);
        if (found.ends_with(';'))
            found = trimmedSpacesAndTabs(found.substr(0, found.size() - 1));
        return std::string(found);
    }
    return std::nullopt;
}

std::optional<std::string> includedFile(std::string_view line) {
    line = trimmedSpacesAndTabs(line);
    // The prefix also admits the optional form: #include? "Local.xcconfig" gives Local.xcconfig.
    if (!line.starts_with("#include"))
        return std::nullopt;
    const std::size_t open = line.find('"');
    // Without an opening quote, the missing position is passed on, so one check covers both
    // quotes.
    const std::size_t close = open == std::string_view::npos ? open : line.find('"', open + 1);
    if (close == std::string_view::npos)
        return std::nullopt;
    return std::string(line.substr(open + 1, close - open - 1));
}

} // namespace qm::Xcconfig
