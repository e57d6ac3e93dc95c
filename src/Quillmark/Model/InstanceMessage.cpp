/*
 * Turns a launch request into lines of text and reads such text back. Encoding escapes each path,
 * so a line feed in a file name can't be taken for the end of its line. Decoding refuses the whole
 * text when its size or first line is wrong, but later drops unusable lines one by one, so a bad
 * path doesn't cost the others.
 */
#include "Quillmark/Model/InstanceMessage.hpp"

#include "Platform/Crypto/Hex.hpp"

#include <string>

namespace qm {

namespace {

// The percent sign isn't in this set, so it is escaped too and decoding can't mistake one in a
// file name for an escape.
bool isUnreserved(unsigned char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '/' || c == '.' ||
           c == '-' || c == '_' || c == '~';
}

std::string percentEncoded(std::string_view bytes) {
    static constexpr char digits[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(bytes.size());
    for (const unsigned char c : bytes) {
        if (isUnreserved(c)) {
            out.push_back(static_cast<char>(c));
        } else {
            out.push_back('%');
            out.push_back(digits[c >> 4]);
            out.push_back(digits[c & 0xF]);
        }
    }
    return out;
}

std::optional<std::string> percentDecoded(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '%') {
            out.push_back(text[i]);
            continue;
        }
        // Both digits must lie inside the text: "%41" passes since 0 + 2 < 3, while "%4" is
        // refused before anything past its end is read.
        if (i + 2 >= text.size())
            return std::nullopt;
        const int high = hex::digitValue(text[i + 1]);
        const int low = hex::digitValue(text[i + 2]);
        if (high < 0 || low < 0)
            return std::nullopt;
        out.push_back(static_cast<char>((high << 4) | low));
        i += 2;
    }
    return out;
}

} // namespace

std::string InstanceMessage::encoded() const {
    std::string text(header);
    text += '\n';
    if (reopen)
        text += "reopen\n";
    for (const auto& document : documents)
        text += "open " + percentEncoded(document.string()) + "\n";
    return text;
}

std::optional<InstanceMessage> InstanceMessage::decode(std::string_view text) {
    if (text.size() > maximumSize)
        return std::nullopt;
    InstanceMessage message;
    // A new message starts with reopen true, so without this a text lacking the "reopen" line
    // would still ask for the window.
    message.reopen = false;
    bool sawHeader = false;
    std::size_t start = 0;
    while (start < text.size()) {
        auto end = text.find('\n', start);
        if (end == std::string_view::npos)
            end = text.size();
        const std::string_view line = text.substr(start, end - start);
        start = end + 1;
        if (!sawHeader) {
            if (line != header)
                return std::nullopt;
            sawHeader = true;
            continue;
        }
        if (line == "reopen") {
            message.reopen = true;
        } else if (line.starts_with("open ") && message.documents.size() < maximumDocuments) {
            const auto path = percentDecoded(line.substr(5));
            // Checked after decoding, since "%2F" and "%00" show their bytes only then; a zero
            // byte would end the path early in a system call.
            if (path && !path->empty() && path->front() == '/' && path->find('\0') == std::string::npos)
                message.documents.emplace_back(*path);
        }
    }
    if (!sawHeader)
        return std::nullopt;
    return message;
}

} // namespace qm
