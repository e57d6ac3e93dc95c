#pragma once

#include "Platform/Text/Isolation.hpp"

#include <concepts>
#include <cstddef>
#include <initializer_list>
#include <string>
#include <string_view>

namespace qm::text {

/// The words of one of our sentences, with "{}" where each user's text goes: "{} {} is live". The count of "{}" is
/// checked when the program is built against the count of texts given.
template <std::size_t Slots> class SentenceWords {
public:
    template <std::size_t N> consteval SentenceWords(const char (&words)[N]) : words_(words, N - 1) {
        // Not "slots": Qt's keyword macro of that name would stand in for it in a file that includes Qt.
        std::size_t places = 0;
        for (std::size_t i = 0; i + 1 < words_.size(); ++i)
            if (words_[i] == '{' && words_[i + 1] == '}')
                ++places;
        if (places != Slots)
            throw "the sentence has another number of {} than texts given"; // stops the build
    }
    std::string_view words() const { return words_; }

private:
    std::string_view words_;
};

namespace detail {
std::string fillSentence(std::string_view words, std::initializer_list<std::string_view> texts);
inline std::string_view slotText(std::string_view text) {
    return text;
}
template <std::integral Number>
requires(!std::same_as<Number, bool> && !std::same_as<Number, char>) std::string slotText(Number number) {
    return std::to_string(number);
}
} // namespace detail

/// One of our sentences with the user's texts in it (names of apps, tracks, files, folders, servers and
/// configurations, and the versions and counts beside them): each goes in through `isolated`, so none can turn the
/// sentence around or carry its direction past its own end. The one way a name goes into a sentence:
/// `sentence("{} {} is live", app, version)`.
template <class... Texts> std::string sentence(SentenceWords<sizeof...(Texts)> words, const Texts&... texts) {
    return detail::fillSentence(words.words(), {detail::slotText(texts)...});
}

} // namespace qm::text
