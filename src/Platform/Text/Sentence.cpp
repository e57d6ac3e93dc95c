/*
 * Fills the "{}" places from left to right, searching only the fixed words and never the output,
 * so a "{}" inside a user's text stays as it is.
 */
#include "Platform/Text/Sentence.hpp"

namespace qm::text::detail {

std::string fillSentence(std::string_view words, std::initializer_list<std::string_view> texts) {
    std::string out;
    const auto* next = texts.begin();
    std::size_t from = 0;
    for (auto slot = words.find("{}"); slot != std::string_view::npos; slot = words.find("{}", from)) {
        out.append(words.substr(from, slot - from));
        // Nothing stops `next` at the end here: the caller must pass one text for each place.
        out += isolated(*next++);
        from = slot + 2;
    }
    out.append(words.substr(from));
    return out;
}

} // namespace qm::text::detail
