/*
 * Replaces comments and string literals with spaces, so that a search of the result finds only
 * real code. The output has the same length and line breaks as the input, which means an offset or
 * line number found in one is valid in the other. codeOnly builds a fresh Scanner for each call,
 * and its run loop hands each comment or literal to the method that consumes it whole.
 */
#include "ProjectIntegration/SourceCode.hpp"

namespace qm::SourceCode {

// The extension is compared exactly and without its dot: "swift" matches, while ".swift" and
// "Swift" give none.
std::optional<Language> languageOf(std::string_view extension) {
    if (extension == "swift")
        return Language::swift;
    if (extension == "m" || extension == "mm" || extension == "h")
        return Language::objectiveC;
    return std::nullopt;
}

namespace {

// `at_` indexes `text_` and `out_` alike. Tests read the untouched `text_` and blanks go to
// `out_`, so erased characters can't affect later decisions.
class Scanner {
public:
    Scanner(std::string_view text, Language language) : text_(text), out_(text), language_(language) {}

    std::string run() {
        while (at_ < text_.size()) {
            // A literal is consumed whole once its opening quote is met, so the "//" in "a//b"
            // never reaches this test as a comment.
            if (startsWith("//"))
                lineComment();
            else if (startsWith("/*"))
                blockComment();
            else if (language_ == Language::swift && (text_[at_] == '"' || text_[at_] == '#'))
                swiftString();
            else if (language_ == Language::objectiveC && (text_[at_] == '"' || text_[at_] == '\''))
                quoted(text_[at_]);
            else
                ++at_;
        }
        return std::move(out_);
    }

private:
    bool startsWith(std::string_view what) const { return text_.substr(at_).starts_with(what); }

    void blank(std::size_t count) {
        // Clamped to the end, so blanking two characters for a final backslash can't overrun. It
        // counts bytes: a two-byte UTF-8 character becomes two spaces.
        for (std::size_t end = std::min(at_ + count, text_.size()); at_ < end; ++at_)
            if (out_[at_] != '\n')
                out_[at_] = ' ';
    }

    void lineComment() {
        while (at_ < text_.size() && text_[at_] != '\n')
            blank(1);
    }

    void blockComment() {
        // Swift's block comments nest; C's end at the first "*/".
        int depth = 0;
        while (at_ < text_.size()) {
            if (startsWith("/*") && (depth == 0 || language_ == Language::swift)) {
                ++depth;
                blank(2);
            } else if (startsWith("*/")) {
                blank(2);
                if (--depth == 0)
                    return;
            } else {
                blank(1);
            }
        }
    }

    /// A C string or character literal: to its closing quote, past escapes, never past the line.
    void quoted(char quote) {
        blank(1);
        while (at_ < text_.size() && text_[at_] != '\n') {
            if (text_[at_] == '\\') {
                blank(2);
            } else if (text_[at_] == quote) {
                blank(1);
                return;
            } else {
                blank(1);
            }
        }
    }

    /// A Swift string: "…", """…""" or raw, with as many "#" around it as it opens with.
    void swiftString() {
        std::size_t hashes = 0;
        while (at_ + hashes < text_.size() && text_[at_ + hashes] == '#')
            ++hashes;
        if (at_ + hashes >= text_.size() || text_[at_ + hashes] != '"') {
            at_ += hashes == 0 ? 1 : hashes; // a "#" of code (#if, #selector)
            return;
        }
        const bool multiline = text_.substr(at_ + hashes).starts_with("\"\"\"");
        // For #"a"b"# the closer is "# with its hash, so the quote before b doesn't end the
        // string.
        const std::string close = (multiline ? std::string("\"\"\"") : std::string("\"")) + std::string(hashes, '#');
        blank(hashes + (multiline ? 3 : 1));
        while (at_ < text_.size()) {
            // An unclosed one-line string ends at the line break, so the following lines are still
            // scanned as code.
            if (!multiline && text_[at_] == '\n')
                return;
            // An escape is a backslash followed by the string's own number of "#".
            if (text_[at_] == '\\' && text_.substr(at_ + 1).starts_with(std::string(hashes, '#'))) {
                blank(2 + hashes);
            } else if (startsWith(close)) {
                blank(close.size());
                return;
            } else {
                blank(1);
            }
        }
    }

    std::string_view text_;
    std::string out_;
    Language language_;
    std::size_t at_ = 0;
};

} // namespace

std::string codeOnly(std::string_view text, Language language) {
    return Scanner(text, language).run();
}

} // namespace qm::SourceCode
